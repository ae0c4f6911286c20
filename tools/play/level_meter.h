// A channel's level as a bar of text, on a decibel scale, so that quiet
// channels still show.
#pragma once

#include <cstdint>
#include <string>

// The bar for a level of 0 to 255 (255 full scale), `width` characters: '#'
// for each step of the 48 dB below full scale that the level reaches, '.'
// for the rest. 0 is an empty bar.
std::string level_bar(uint8_t level, int width);
