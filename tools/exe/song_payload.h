// The payload a player carries (song/song_image.h): its banner and its song
// image, packed, behind a header of the two lengths.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

std::vector<uint8_t> make_song_payload(const std::vector<uint8_t>& packed_image, std::string_view banner);

// A player built without a song carries this payload: no banner, no image.
std::vector<uint8_t> empty_song_payload();
