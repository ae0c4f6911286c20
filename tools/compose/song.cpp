#include "tools/compose/song.h"

#include <stdexcept>
#include <string>

#include "tools/compose/instruments.h"
#include "tools/compose/parts.h"

namespace {

// Below this the crashes and risers would loop audibly short.
constexpr uint32_t shortest_noise = 512;

}  // namespace

std::vector<uint8_t> compose_song()
{
    ImageSong song;
    song.channel_count = channel_count;
    song.initial_speed = 5;
    song.initial_bpm = 129;
    song.restart_position = 0;
    song.patterns = opening_patterns();
    for (ImagePattern& pattern : closing_patterns())
        song.patterns.push_back(std::move(pattern));
    // The last order names a pattern that is not stored: one empty row
    // before the song starts over.
    for (uint8_t order = 0; order <= song.patterns.size(); ++order)
        song.orders.push_back(order);

    // Each noise sample is one A-law byte, so its length is the room left.
    song.instruments = make_instruments(1);
    const std::size_t without_noise = write_song_image(song).size() - 1;
    if (without_noise + shortest_noise > song_image_bytes)
        throw std::length_error("the score leaves " + std::to_string(song_image_bytes - without_noise) +
                                " bytes for the noise sample; it needs " + std::to_string(shortest_noise));
    song.instruments = make_instruments(static_cast<uint32_t>(song_image_bytes - without_noise));
    return write_song_image(song);
}
