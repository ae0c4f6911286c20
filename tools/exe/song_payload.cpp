/*
 * Lays out the payload as the magic, the banner's length, the packed image's length, the banner,
 * then the packed image.
 */
#include "tools/exe/song_payload.h"

#include "song/song_image.h"
#include "tools/image/byte_writer.h"

std::vector<uint8_t> make_song_payload(const std::vector<uint8_t>& packed_image, std::string_view banner)
{
    std::vector<uint8_t> out(song_payload_magic, song_payload_magic + sizeof song_payload_magic);
    put_u32(out, static_cast<uint32_t>(banner.size()));
    put_u32(out, static_cast<uint32_t>(packed_image.size()));
    out.insert(out.end(), banner.begin(), banner.end());
    out.insert(out.end(), packed_image.begin(), packed_image.end());
    return out;
}

std::vector<uint8_t> empty_song_payload()
{
    // Consists of just the magic and two zero lengths.
    return make_song_payload({}, {});
}
