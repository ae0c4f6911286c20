// The song image built into the program, carried packed (song/unpack.h) and
// unpacked once at start.
#pragma once

#include <cstddef>
#include <cstdint>

extern const uint8_t SongImagePacked[];
extern const std::size_t SongImagePackedSize;
// The image's own size, unpacked.
extern const std::size_t SongImageSize;

// The image unpacked into a block from the page allocator, which mem_free
// releases; null when the system refuses the memory.
uint8_t* unpack_song_image();
