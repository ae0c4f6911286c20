// Reading a song image back into the description it was written from, with
// the stored size of each section, for tools that show or compare images.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/image/image_writer.h"

struct ImageContents {
    ImageSong song;  // orders: the song_length played entries; every pattern with all its cells
    std::size_t header_bytes = 0;
    std::vector<std::size_t> pattern_bytes;     // each pattern as stored, its header included
    std::vector<std::size_t> instrument_bytes;  // each instrument as stored, its samples included

    std::size_t all_pattern_bytes() const;
    std::size_t all_instrument_bytes() const;
};

// The contents of an image that check_song_image accepts.
ImageContents read_song_image(const uint8_t* image);
