// The song image the player library carries, unpacked once for the tests.
#pragma once

#include <cstdint>
#include <vector>

#include "song/memory.h"
#include "song/song_image.h"

inline const std::vector<uint8_t>& embedded_image()
{
    static const std::vector<uint8_t> image = [] {
        uint8_t* unpacked = unpack_song_image();
        std::vector<uint8_t> bytes(unpacked, unpacked + embedded_song().image_size);
        mem_free(unpacked);
        return bytes;
    }();
    return image;
}
