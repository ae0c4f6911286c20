// The two 4-bit ADPCM codecs of wave files, Microsoft ADPCM and IMA (DVI)
// ADPCM. Both code each block on its own: a header restarts the decoder, then
// every byte carries two 4-bit codes.
#include <algorithm>
#include <climits>

#include "platform/codec_decoders.h"

namespace {

// Decodes block after block. A trailing block that the source holds only in
// part is decoded as far as its bytes go, once its header is complete.
template <uint32_t header_bytes, void (*decode_block)(const WaveFormat&, const uint8_t*, uint32_t, PcmOutput&)>
void decode_blocks(void*, const WaveFormat& format, const uint8_t* source, uint32_t source_bytes, PcmOutput& out)
{
    for (uint32_t remaining = source_bytes; remaining >= header_bytes && !out.full();) {
        const uint32_t bytes = std::min<uint32_t>(remaining, format.nBlockAlign);
        decode_block(format, source, bytes, out);
        source += bytes;
        remaining -= bytes;
    }
}

// Microsoft ADPCM. Block header: predictor index, delta, then the two newest
// samples, which come out oldest first. Each code adds code x delta to a
// two-tap prediction from one of the format's coefficient pairs, and scales
// delta for the next code. Codes come high nibble first.

constexpr uint32_t ms_header_bytes = 7;
constexpr int ms_max_coefficient_pairs = (wave_format_extra_words - 2) / 2;
constexpr int ms_min_delta = 16;
// Random data can grow delta without end; no encoder comes near this bound,
// which keeps every product within 32 bits.
constexpr int ms_max_delta = INT_MAX / 768;

constexpr int ms_adaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};

// Codec data: samples per block, coefficient count, then the pairs.
bool open_ms_adpcm(const WaveFormat& format, void**)
{
    const unsigned pairs = format.extra[1];
    return format.wBitsPerSample == 4 && format.nBlockAlign >= ms_header_bytes && pairs >= 1 &&
           pairs <= ms_max_coefficient_pairs && format.cbSize >= 4 + 4 * pairs &&
           format.extra[0] == 2 + 2 * (format.nBlockAlign - ms_header_bytes);
}

void decode_ms_block(const WaveFormat& format, const uint8_t* block, uint32_t block_bytes, PcmOutput& out)
{
    unsigned predictor = block[0];
    if (predictor >= format.extra[1])
        predictor = 0;  // an index beyond the table falls back to the first pair
    const int coefficient1 = static_cast<int16_t>(format.extra[2 + 2 * predictor]);
    const int coefficient2 = static_cast<int16_t>(format.extra[3 + 2 * predictor]);
    int delta = static_cast<int16_t>(load_u16(block + 1));
    int sample1 = static_cast<int16_t>(load_u16(block + 3));
    int sample2 = static_cast<int16_t>(load_u16(block + 5));
    if (!out.put(static_cast<int16_t>(sample2)) || !out.put(static_cast<int16_t>(sample1)))
        return;

    const uint32_t samples = std::min<uint32_t>(format.extra[0], 2 + 2 * (block_bytes - ms_header_bytes));
    for (uint32_t i = 2; i < samples; ++i) {
        const uint8_t byte = block[ms_header_bytes + (i - 2) / 2];
        const int code = (i % 2 == 0) ? byte >> 4 : byte & 0x0F;
        const int prediction = (sample1 * coefficient1 + sample2 * coefficient2) >> 8;
        const int sample = std::clamp(prediction + (code >= 8 ? code - 16 : code) * delta, -32768, 32767);
        delta = std::clamp((ms_adaptation[code] * delta) >> 8, ms_min_delta, ms_max_delta);
        sample2 = sample1;
        sample1 = sample;
        if (!out.put(static_cast<int16_t>(sample)))
            return;
    }
}

// IMA ADPCM. Block header: the first sample, the step index and a reserved
// byte. Each code moves the sample by a difference built from the step size
// by shifts and adds, and moves the step index. Codes come low nibble first.

constexpr uint32_t ima_header_bytes = 4;
constexpr int ima_max_index = 88;

constexpr int ima_steps[ima_max_index + 1] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

constexpr int ima_index_moves[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

// Codec data: samples per block.
bool open_ima_adpcm(const WaveFormat& format, void**)
{
    return format.wBitsPerSample == 4 && format.nBlockAlign >= ima_header_bytes && format.cbSize >= 2 &&
           format.extra[0] == 1 + 2 * (format.nBlockAlign - ima_header_bytes);
}

void decode_ima_block(const WaveFormat& format, const uint8_t* block, uint32_t block_bytes, PcmOutput& out)
{
    int sample = static_cast<int16_t>(load_u16(block));
    int index = block[2];
    if (index > ima_max_index)
        index = 0;  // an index beyond the table restarts from the smallest step
    if (!out.put(static_cast<int16_t>(sample)))
        return;

    const uint32_t samples = std::min<uint32_t>(format.extra[0], 1 + 2 * (block_bytes - ima_header_bytes));
    for (uint32_t i = 1; i < samples; ++i) {
        const uint8_t byte = block[ima_header_bytes + (i - 1) / 2];
        const int code = (i % 2 == 1) ? byte & 0x0F : byte >> 4;
        const int step = ima_steps[index];
        index = std::clamp(index + ima_index_moves[code & 7], 0, ima_max_index);
        int difference = step >> 3;
        if (code & 4)
            difference += step;
        if (code & 2)
            difference += step >> 1;
        if (code & 1)
            difference += step >> 2;
        sample = (code & 8) ? std::max(sample - difference, -32768) : std::min(sample + difference, 32767);
        if (!out.put(static_cast<int16_t>(sample)))
            return;
    }
}

}  // namespace

const CodecDecoder ms_adpcm_decoder{WAVE_FORMAT_ADPCM, open_ms_adpcm, decode_blocks<ms_header_bytes, decode_ms_block>,
                                    nullptr};
const CodecDecoder ima_adpcm_decoder{WAVE_FORMAT_DVI_ADPCM, open_ima_adpcm,
                                     decode_blocks<ima_header_bytes, decode_ima_block>, nullptr};
