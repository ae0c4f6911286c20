#include "song/memory.h"
#include "song/song_image.h"
#include "song/unpack.h"

// The build checked the packed bytes against the image they came from, so
// the stream is whole and its faults are not looked at here.
uint8_t* unpack_song_image()
{
    auto* image = static_cast<uint8_t*>(mem_alloc(SongImageSize));
    if (image)
        unpack(SongImagePacked, SongImagePackedSize, image, SongImageSize);
    return image;
}
