// Finds earlier occurrences of the bytes at a position, for the packer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct Match {
    uint32_t length;
    uint32_t distance;  // how far back the copy starts: 1 is the byte before
};

class MatchFinder {
public:
    // Chains every position of the data to the one before it with the same
    // two bytes and, through a hash, the same three. `depth` is how many
    // three-byte links a search follows at most.
    MatchFinder(const std::vector<uint8_t>& data, unsigned depth);

    // The matches at pos, nearest first, each longer than the one before it
    // (the nearest found for its length) and none longer than max_length.
    void find(std::size_t pos, std::size_t max_length, std::vector<Match>& matches) const;

    // How many bytes from pos equal those `distance` back, up to max_length.
    std::size_t length_at(std::size_t pos, std::size_t distance, std::size_t max_length) const;

private:
    const std::vector<uint8_t>& data_;
    unsigned depth_;
    std::vector<int32_t> previous_pair_;   // position before with the same two bytes, or -1
    std::vector<int32_t> previous_triple_;  // position before with the same three-byte hash, or -1
};
