// The song image built into the program.
#pragma once

#include <cstddef>
#include <cstdint>

extern const uint8_t SongImage[];
extern const std::size_t SongImageSize;
