// Reading a song image file that a user hands to a tool.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Reads the whole file and checks it as a song image. On failure returns false
// and sets error to one line: "PATH: offset N: what is wrong" for a bad image,
// "PATH: why" when the file cannot be read.
bool read_song_image_file(const std::string& path, std::vector<uint8_t>& image, std::string& error);

// Checks bytes already read as a song image, with the error of the function
// above for a bad image.
bool check_song_image_bytes(const std::string& path, const std::vector<uint8_t>& image, std::string& error);
