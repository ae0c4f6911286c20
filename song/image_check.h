// Checks a song image from an untrusted source before the loader, which trusts
// every count and size, is let near it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "song/input_fault.h"

// The first fault of the image, or nothing when the loader may read it safely
// and the image keeps every rule of the format.
std::optional<InputFault> check_song_image(const uint8_t* image, std::size_t length);
