// Whole-file reads and writes for the tools: a failure comes back as one line
// naming the file, and a write never leaves a half-written file behind.
// Files are read and written as bytes, on Windows too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Reads the whole file; on failure sets error to "PATH: why".
bool read_whole_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);

// Writes the bytes to a temporary file in the same folder and renames it over
// path, so that path holds either its old contents or all of the new ones. On
// failure removes the temporary file and sets error to "PATH: why". The file
// gets `mode` less the umask: 0777 for a program.
bool write_whole_file(const std::string& path, const void* data, std::size_t size, std::string& error,
                      unsigned mode = 0666);

// The steps of write_whole_file for a file written piece by piece. Creates
// the temporary file beside path, with `mode` less the umask, and returns its
// descriptor; -1 with "PATH: why" on failure.
int create_file_beside(const std::string& path, std::string& temp_path, std::string& error, unsigned mode = 0666);
// Writes all the bytes to the descriptor; 0, or the errno of the failure.
int write_fully(int fd, const void* data, std::size_t size);
// Gives the closed temporary file path's name, in place of any file there
// (on Windows too); on failure removes it and sets error to "PATH: why".
bool rename_over(const std::string& temp_path, const std::string& path, std::string& error);

// Whether the name ends in the extension, such as ".wav", in any case.
bool has_extension(std::string_view path, std::string_view extension);
