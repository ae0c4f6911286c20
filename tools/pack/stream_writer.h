// Writes a packed image operation by operation: the packer's output, and in
// the tests streams no packer would write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/pack/operations.h"
#include "tools/pack/range_encoder.h"

class StreamWriter {
public:
    // Codes operations on `data`, the bytes the decoder is to write (read for
    // literals and their contexts), with literal contexts of literal_bits
    // high bits of the byte before.
    StreamWriter(const uint8_t* data, unsigned literal_bits);

    // Codes op at the position the operations so far have reached.
    void write(const Op& op);

    std::size_t position() const { return position_; }
    const History& history() const { return history_; }
    const uint16_t* probabilities() const { return probabilities_.data(); }

    // The packed image: header (with the unpacked size given), settings byte
    // and stream.
    std::vector<uint8_t> finish(uint32_t unpacked_size);

private:
    const uint8_t* data_;
    unsigned literal_bits_;
    std::vector<uint16_t> probabilities_;
    RangeEncoder encoder_;
    History history_;
    std::size_t position_ = 0;
};
