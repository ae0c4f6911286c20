// G.711 encoding of 16-bit samples, A-law and mu-law.
#pragma once

#include <cstdint>

uint8_t alaw_encode(int16_t sample);
uint8_t mulaw_encode(int16_t sample);
