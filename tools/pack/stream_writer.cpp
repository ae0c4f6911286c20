/*
 * Codes packer operations into a packed image: write codes each operation against the live
 * probabilities into the range encoder, then advances history and position, and finish puts the
 * header and settings byte before the encoder's bytes; finish ends the encoder, so it comes after
 * the last write.
 */
#include "tools/pack/stream_writer.h"

#include "song/unpack.h"

using namespace packed_model;

namespace {

struct EncodeSink {
    uint16_t* probabilities;
    RangeEncoder& encoder;

    void bit(unsigned at, unsigned bit) { encoder.encode(probabilities[at], bit); }
};

}  // namespace

StreamWriter::StreamWriter(const uint8_t* data, unsigned literal_bits)
    : data_(data), literal_bits_(literal_bits), probabilities_(probability_count, probability_one / 2)
{
}

void StreamWriter::write(const Op& op)
{
    EncodeSink sink{probabilities_.data(), encoder_};
    code_op(sink, history_, data_, position_, op, literal_bits_);
    // Advanced only after coding, since op is coded in the history before it.
    history_ = after(history_, op);
    position_ += op.length;
}

std::vector<uint8_t> StreamWriter::finish(uint32_t unpacked_size)
{
    std::vector<uint8_t> packed(packed_magic, packed_magic + 4);
    // The size goes in little-endian order: 0x00012345 gives 45 23 01 00.
    for (int shift = 0; shift < 32; shift += 8)
        packed.push_back(uint8_t(unpacked_size >> shift));
    packed.push_back(uint8_t(literal_bits_));
    const std::vector<uint8_t> stream = encoder_.finish();
    packed.insert(packed.end(), stream.begin(), stream.end());
    return packed;
}
