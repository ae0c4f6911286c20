// Packs song images into the form the player unpacks at start-up
// (song/unpack.h, docs/packed-image.md).
#pragma once

#include <cstdint>
#include <vector>

// The packed form of any bytes: header, settings byte and coded stream. The
// same bytes give the same packed bytes on every machine. Throws
// std::length_error for more than 2 GiB.
std::vector<uint8_t> pack_image(const std::vector<uint8_t>& image);

// True when the packed bytes unpack, cleanly, to exactly the image: what a
// player is given is checked so, since the player trusts it.
bool unpacks_to(const std::vector<uint8_t>& packed, const std::vector<uint8_t>& image);
