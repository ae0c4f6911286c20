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
