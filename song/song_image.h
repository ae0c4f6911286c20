// The song built into the program and the banner it prints, carried as one
// payload (docs/player-stub.md): "MGSP", the banner's length and the packed
// image's (32-bit little-endian), then the banner's bytes and the packed image
// (song/unpack.h). The build writes it into the player; songtool exe writes it
// into a player built without a song, in the section of its own it sits in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

inline constexpr uint8_t song_payload_magic[4] = {'M', 'G', 'S', 'P'};
inline constexpr std::size_t song_payload_header_bytes = 12;

extern const uint8_t song_payload[];

struct EmbeddedSong {
    std::string_view banner;
    const uint8_t* packed_image;
    std::size_t packed_size;
    std::size_t image_size;  // unpacked; 0 in a player that carries no song
};

EmbeddedSong embedded_song();

// The image unpacked into a block from the page allocator, which mem_free
// releases; null when the system refuses the memory or there is no song.
uint8_t* unpack_song_image();
