#include "tools/pack/match_finder.h"

#include <algorithm>
#include <bit>

namespace {

// The hash of three bytes, of hash_bits bits.
unsigned triple_hash(const uint8_t* p, unsigned hash_bits)
{
    const uint32_t bytes = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    return (bytes * 2654435761u) >> (32 - hash_bits);
}

}  // namespace

MatchFinder::MatchFinder(const std::vector<uint8_t>& data, unsigned depth)
    : data_(data), depth_(depth), previous_pair_(data.size(), -1), previous_triple_(data.size(), -1)
{
    // Twice as many hashes as positions, up to 2^18.
    const unsigned hash_bits = std::clamp<unsigned>(std::bit_width(data.size()) + 1, 8, 18);
    std::vector<int32_t> last_pair(1u << 16, -1);
    std::vector<int32_t> last_triple(std::size_t(1) << hash_bits, -1);
    for (std::size_t pos = 0; pos + 1 < data.size(); ++pos) {
        int32_t& pair = last_pair[data[pos] | data[pos + 1] << 8];
        previous_pair_[pos] = pair;
        pair = int32_t(pos);
        if (pos + 2 < data.size()) {
            int32_t& triple = last_triple[triple_hash(&data[pos], hash_bits)];
            previous_triple_[pos] = triple;
            triple = int32_t(pos);
        }
    }
}

std::size_t MatchFinder::length_at(std::size_t pos, std::size_t distance, std::size_t max_length) const
{
    const uint8_t* here = data_.data() + pos;
    const uint8_t* there = here - distance;
    std::size_t length = 0;
    while (length < max_length && here[length] == there[length])
        ++length;
    return length;
}

// The nearest position with the same two bytes comes first: no occurrence
// of three bytes can be nearer. The three-byte chain then brings the longer
// matches further back.
void MatchFinder::find(std::size_t pos, std::size_t max_length, std::vector<Match>& matches) const
{
    matches.clear();
    if (max_length < 2)
        return;
    std::size_t best = 1;
    const auto consider = [&](int32_t earlier) {
        const std::size_t distance = pos - std::size_t(earlier);
        if (data_[pos + best] != data_[earlier + best])
            return;
        const std::size_t length = length_at(pos, distance, max_length);
        if (length > best) {
            best = length;
            matches.push_back({uint32_t(length), uint32_t(distance)});
        }
    };
    const int32_t pair = previous_pair_[pos];
    if (pair < 0)
        return;
    consider(pair);
    if (max_length < 3)
        return;
    unsigned links = depth_;
    for (int32_t earlier = previous_triple_[pos]; earlier >= 0 && links > 0 && best < max_length;
         earlier = previous_triple_[earlier], --links)
        if (earlier < pair)  // the pair was the nearest; the chain may start at it or before
            consider(earlier);
}
