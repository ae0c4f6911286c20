// ITU-T G.711 expansion: one 8-bit code per sample, a sign, a 3-bit segment
// (exponent) and a 4-bit mantissa, expanded to the 16-bit value at the middle
// of the code's quantisation interval.
#include <array>

#include "platform/codec_decoders.h"

namespace {

// A-law inverts the even bits on the line; a set sign bit means positive.
constexpr int16_t alaw_expand(uint8_t code)
{
    code ^= 0x55;
    const int segment = (code >> 4) & 7;
    int value = (code & 0x0F) << 4;
    if (segment == 0)
        value += 8;
    else
        value = (value + 0x108) << (segment - 1);
    return static_cast<int16_t>((code & 0x80) ? value : -value);
}

// Mu-law inverts every bit; the segments are biased by 0x84 so that they join
// without a gap, and a clear sign bit (after inversion, set) means positive.
constexpr int16_t mulaw_expand(uint8_t code)
{
    constexpr int bias = 0x84;
    code = static_cast<uint8_t>(~code);
    const int value = (((code & 0x0F) << 3) + bias) << ((code >> 4) & 7);
    return static_cast<int16_t>((code & 0x80) ? bias - value : value - bias);
}

template <int16_t (*expand)(uint8_t)>
constexpr std::array<int16_t, 256> expansion_table()
{
    std::array<int16_t, 256> table{};
    for (int code = 0; code < 256; ++code)
        table[code] = expand(static_cast<uint8_t>(code));
    return table;
}

constexpr std::array<int16_t, 256> alaw_table = expansion_table<alaw_expand>();
constexpr std::array<int16_t, 256> mulaw_table = expansion_table<mulaw_expand>();

bool open_g711(const WaveFormat& format, void**)
{
    return format.block_align == 1 && format.bits_per_sample == 8;
}

template <const std::array<int16_t, 256>& table>
void decode_g711(void*, const WaveFormat&, const uint8_t* source, uint32_t source_bytes, PcmOutput& out)
{
    for (uint32_t i = 0; i < source_bytes; ++i)
        if (!out.put(table[source[i]]))
            return;
}

}  // namespace

const CodecDecoder alaw_decoder{WAVE_FORMAT_ALAW, open_g711, decode_g711<alaw_table>, nullptr};
const CodecDecoder mulaw_decoder{WAVE_FORMAT_MULAW, open_g711, decode_g711<mulaw_table>, nullptr};
