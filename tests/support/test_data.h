// Files under tests/data, read whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The bytes of a file below tests/data; a missing file fails the test.
std::vector<uint8_t> read_test_data(const std::string& relative_path);

// A file below tests/data read as 16-bit little-endian samples.
std::vector<int16_t> read_test_samples(const std::string& relative_path);
