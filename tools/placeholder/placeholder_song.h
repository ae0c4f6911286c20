// A short song that stands in for the composed one.
#pragma once

#include <cstdint>
#include <vector>

std::vector<uint8_t> build_placeholder_song();
