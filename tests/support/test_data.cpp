/*
 * Reads files below TEST_DATA_DIR whole; a file that cannot be opened records a failure through
 * EXPECT_TRUE, but the test continues with empty bytes.
 */
#include "tests/support/test_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

std::vector<uint8_t> read_test_data(const std::string& relative_path)
{
    const std::string path = std::string(TEST_DATA_DIR) + "/" + relative_path;
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file) << "cannot open " << path;
    return {std::istreambuf_iterator<char>(file), {}};
}

std::vector<int16_t> read_test_samples(const std::string& relative_path)
{
    const std::vector<uint8_t> bytes = read_test_data(relative_path);
    // Drops a trailing odd byte, and copies the samples in host byte order.
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}
