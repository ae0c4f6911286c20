// Whole-file reads and writes for the tools: a failure comes back as one line
// naming the file, and a write never leaves a half-written file behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads the whole file; on failure sets error to "PATH: why".
bool read_whole_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);

// Writes the bytes to a temporary file in the same folder and renames it over
// path, so that path holds either its old contents or all of the new ones. On
// failure removes the temporary file and sets error to "PATH: why". The file
// gets `mode` less the umask: 0777 for a program.
bool write_whole_file(const std::string& path, const void* data, std::size_t size, std::string& error,
                      unsigned mode = 0666);
