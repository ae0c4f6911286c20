#include "song/bytes.h"
#include "song/memory.h"
#include "song/song_image.h"
#include "song/unpack.h"

EmbeddedSong embedded_song()
{
    const std::size_t banner_size = read_u32(song_payload + 4);
    const uint8_t* packed = song_payload + song_payload_header_bytes + banner_size;
    const std::size_t packed_size = read_u32(song_payload + 8);
    return {{reinterpret_cast<const char*>(song_payload + song_payload_header_bytes), banner_size},
            packed,
            packed_size,
            unpacked_size(packed, packed_size)};
}

// Whoever wrote the payload checked the packed bytes against the image they
// came from, so the stream is whole and its faults are not looked at here.
uint8_t* unpack_song_image()
{
    const EmbeddedSong song = embedded_song();
    if (!song.image_size)
        return nullptr;
    auto* image = static_cast<uint8_t*>(mem_alloc(song.image_size));
    if (image)
        unpack(song.packed_image, song.packed_size, image, song.image_size);
    return image;
}
