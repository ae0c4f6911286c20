// G.711 A-law encoding of 16-bit samples.
#pragma once

#include <cstdint>

uint8_t alaw_encode(int16_t sample);
