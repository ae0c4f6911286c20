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

// True when the bytes begin as a song image does: with a song header size the
// format allows. An image has no signature, so this is how a tool tells an
// image, however damaged further on, from a file of another kind; the checker
// then names the image's first fault by its offset.
bool looks_like_song_image(const uint8_t* bytes, std::size_t length);
