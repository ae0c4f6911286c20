// The two 4-bit ADPCM codecs of wave files, Microsoft ADPCM and IMA (DVI)
// ADPCM. Both code each block on its own: a header restarts the decoder, then
// every byte carries two 4-bit codes.
#include <algorithm>

#include "platform/adpcm_steps.h"
#include "platform/codec_decoders.h"

namespace {

// Decodes block after block. A trailing block that the source holds only in
// part is decoded as far as its bytes go, once its header is complete.
template <uint32_t header_bytes, void (*decode_block)(const WaveFormat&, const uint8_t*, uint32_t, PcmOutput&)>
void decode_blocks(void*, const WaveFormat& format, const uint8_t* source, uint32_t source_bytes, PcmOutput& out)
{
    for (uint32_t remaining = source_bytes; remaining >= header_bytes && !out.full();) {
        const uint32_t bytes = std::min<uint32_t>(remaining, format.block_align);
        decode_block(format, source, bytes, out);
        source += bytes;
        remaining -= bytes;
    }
}

// Microsoft ADPCM. Block header: predictor index, delta, then the two newest
// samples, which come out oldest first. Each code adds code x delta to a
// two-tap prediction from one of the format's coefficient pairs, and scales
// delta for the next code. Codes come high nibble first.

constexpr int ms_max_coefficient_pairs = (wave_format_extra_words - 2) / 2;

// Codec data: samples per block, coefficient count, then the pairs.
bool open_ms_adpcm(const WaveFormat& format, void**)
{
    const unsigned pairs = format.extra[1];
    return format.bits_per_sample == 4 && format.block_align >= ms_adpcm::header_bytes && pairs >= 1 &&
           pairs <= ms_max_coefficient_pairs && format.extra_bytes >= 4 + 4 * pairs &&
           format.extra[0] == 2 + 2 * (format.block_align - ms_adpcm::header_bytes);
}

void decode_ms_block(const WaveFormat& format, const uint8_t* block, uint32_t block_bytes, PcmOutput& out)
{
    unsigned predictor = block[0];
    if (predictor >= format.extra[1])
        predictor = 0;  // an index beyond the table falls back to the first pair
    const int coefficient1 = static_cast<int16_t>(format.extra[2 + 2 * predictor]);
    const int coefficient2 = static_cast<int16_t>(format.extra[3 + 2 * predictor]);
    ms_adpcm::State state{static_cast<int16_t>(load_u16(block + 3)), static_cast<int16_t>(load_u16(block + 5)),
                          static_cast<int16_t>(load_u16(block + 1))};
    if (!out.put(static_cast<int16_t>(state.sample2)) || !out.put(static_cast<int16_t>(state.sample1)))
        return;

    const uint32_t samples = std::min<uint32_t>(format.extra[0], 2 + 2 * (block_bytes - ms_adpcm::header_bytes));
    for (uint32_t i = 2; i < samples; ++i) {
        const uint8_t byte = block[ms_adpcm::header_bytes + (i - 2) / 2];
        const int code = (i % 2 == 0) ? byte >> 4 : byte & 0x0F;
        if (!out.put(static_cast<int16_t>(ms_adpcm::step(state, coefficient1, coefficient2, code))))
            return;
    }
}

// IMA ADPCM. Block header: the first sample, the step index and a reserved
// byte. Each code moves the sample by a difference built from the step size
// by shifts and adds, and moves the step index. Codes come low nibble first.

// Codec data: samples per block.
bool open_ima_adpcm(const WaveFormat& format, void**)
{
    return format.bits_per_sample == 4 && format.block_align >= ima_adpcm::header_bytes && format.extra_bytes >= 2 &&
           format.extra[0] == 1 + 2 * (format.block_align - ima_adpcm::header_bytes);
}

void decode_ima_block(const WaveFormat& format, const uint8_t* block, uint32_t block_bytes, PcmOutput& out)
{
    ima_adpcm::State state{static_cast<int16_t>(load_u16(block)), block[2]};
    if (state.index > ima_adpcm::max_index)
        state.index = 0;  // an index beyond the table restarts from the smallest step
    if (!out.put(static_cast<int16_t>(state.sample)))
        return;

    const uint32_t samples = std::min<uint32_t>(format.extra[0], 1 + 2 * (block_bytes - ima_adpcm::header_bytes));
    for (uint32_t i = 1; i < samples; ++i) {
        const uint8_t byte = block[ima_adpcm::header_bytes + (i - 1) / 2];
        const int code = (i % 2 == 1) ? byte & 0x0F : byte >> 4;
        if (!out.put(static_cast<int16_t>(ima_adpcm::step(state, code))))
            return;
    }
}

}  // namespace

const CodecDecoder ms_adpcm_decoder{WAVE_FORMAT_ADPCM, open_ms_adpcm, decode_blocks<ms_adpcm::header_bytes, decode_ms_block>,
                                    nullptr};
const CodecDecoder ima_adpcm_decoder{WAVE_FORMAT_DVI_ADPCM, open_ima_adpcm,
                                     decode_blocks<ima_adpcm::header_bytes, decode_ima_block>, nullptr};
