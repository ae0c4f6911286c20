// How the codec bytes of each source format fall into blocks, and so how many
// samples a run of them can decode to at most. The checker bounds every
// sample's decoded size by it, so that a small image cannot ask for gigabytes.
#pragma once

#include <cstdint>

#include "platform/adpcm_steps.h"
#include "song/image_layout.h"

struct CodecBlocks {
    uint32_t block_bytes;
    uint32_t block_samples;
    // A block cut short still gives its header's samples and two per byte
    // after the header, when it holds the whole header; 0: it gives nothing.
    uint32_t header_bytes;
    uint32_t header_samples;
};

// By source format index: A-law, mu-law, Microsoft ADPCM, IMA ADPCM, GSM 06.10, TrueSpeech.
inline constexpr CodecBlocks codec_blocks[image_layout::source_format_count] = {
    {1, 1, 0, 0},
    {1, 1, 0, 0},
    {256, 500, ms_adpcm::header_bytes, 2},
    {256, 505, ima_adpcm::header_bytes, 1},
    {65, 320, 0, 0},
    {32, 240, 0, 0},
};

// The most samples source_bytes codec bytes of the format decode to.
inline uint64_t most_decoded_samples(const CodecBlocks& codec, uint32_t source_bytes)
{
    const uint32_t whole = source_bytes / codec.block_bytes;
    const uint32_t rest = source_bytes % codec.block_bytes;
    uint64_t samples = uint64_t{whole} * codec.block_samples;
    if (codec.header_bytes != 0 && rest >= codec.header_bytes)
        samples += codec.header_samples + 2 * uint64_t{rest - codec.header_bytes};
    return samples;
}
