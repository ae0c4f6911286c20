// The song the player carries, composed in code: "Marigaunt".
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The image is exactly this long; the noise sample takes up what the score
// and the other sounds leave.
inline constexpr std::size_t song_image_bytes = 26977;

// The song image; throws std::length_error when the score leaves the noise
// sample too little room.
std::vector<uint8_t> compose_song();
