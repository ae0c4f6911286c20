#include "tools/codecs/g711_encode.h"

// A-law keeps 13 bits: a sign, a 3-bit segment and a 4-bit mantissa, with even
// bits inverted on the line.
uint8_t alaw_encode(int16_t sample)
{
    int magnitude = sample >> 3;
    uint8_t sign = 0x80;
    if (magnitude < 0) {
        magnitude = -magnitude - 1;
        sign = 0;
    }
    int segment = 0;
    for (int limit = 0x1F; segment < 8 && magnitude > limit; limit = (limit << 1) | 1)
        ++segment;
    uint8_t code;
    if (segment >= 8)
        code = 0x7F;
    else if (segment < 2)
        code = static_cast<uint8_t>((segment << 4) | ((magnitude >> 1) & 0x0F));
    else
        code = static_cast<uint8_t>((segment << 4) | ((magnitude >> segment) & 0x0F));
    return static_cast<uint8_t>((code | sign) ^ 0x55);
}

// Mu-law keeps 14 bits: the magnitude is biased by 33 so that the segments
// join without a gap, then coded as a 3-bit segment and a 4-bit mantissa, all
// bits inverted on the line. A set sign bit (before inversion) means positive.
uint8_t mulaw_encode(int16_t sample)
{
    const int value = sample >> 2;
    int magnitude = (value < 0 ? ~value : value) + 33;
    if (magnitude > 0x1FFF)
        magnitude = 0x1FFF;
    int segment = 1;
    for (int rest = magnitude >> 6; rest != 0; rest >>= 1)
        ++segment;
    const int code = ((8 - segment) << 4) | (0x0F - ((magnitude >> segment) & 0x0F));
    return static_cast<uint8_t>(value >= 0 ? code | 0x80 : code);
}
