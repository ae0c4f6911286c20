#include "tools/pack/range_encoder.h"

#include <array>
#include <bit>
#include <stdexcept>

#include "song/packed_model.h"

using namespace packed_model;

namespace {

// log2(x) in 16.16 fixed point, by repeated squaring: integers only, so that
// every machine prices alike and packs to the same bytes.
constexpr uint32_t log2_fixed(uint32_t x)
{
    const int exponent = 31 - std::countl_zero(x);
    uint64_t mantissa = uint64_t(x) << (31 - exponent);  // 1.31
    uint32_t result = uint32_t(exponent) << 16;
    for (int bit = 15; bit >= 0; --bit) {
        mantissa = (mantissa * mantissa) >> 31;
        if (mantissa >= uint64_t(1) << 32) {
            mantissa >>= 1;
            result |= 1u << bit;
        }
    }
    return result;
}

// The price of a bit whose probability is p / 2048: -log2(p / 2048).
constexpr std::array<uint32_t, probability_one> make_prices()
{
    std::array<uint32_t, probability_one> prices{};
    for (uint32_t p = 1; p < probability_one; ++p)
        prices[p] = ((probability_bits << 16) - log2_fixed(p)) >> (16 - price_bits);
    prices[0] = prices[1];
    return prices;
}

}  // namespace

constinit const std::array<uint32_t, probability_one> bit_prices = make_prices();

void RangeEncoder::encode(uint16_t& probability, unsigned bit)
{
    const uint32_t bound = (range_ >> probability_bits) * probability;
    if (bit) {
        low_ += bound;
        range_ -= bound;
        probability = static_cast<uint16_t>(probability - (probability >> move_bits));
    } else {
        range_ = bound;
        probability = static_cast<uint16_t>(probability + ((probability_one - probability) >> move_bits));
    }
    while (range_ < top_value) {
        range_ <<= 8;
        shift_low();
    }
}

// Moves the top byte of low_ out. It can still change while a carry may
// come: a 0xff waits with those before it, until a byte below 0xff (or a
// carry) settles them all.
void RangeEncoder::shift_low()
{
    if (uint32_t(low_) < 0xff000000u || (low_ >> 32) != 0) {
        const uint8_t carry = uint8_t(low_ >> 32);
        bytes_.push_back(uint8_t(cache_ + carry));
        for (; pending_ > 0; --pending_)
            bytes_.push_back(uint8_t(0xff + carry));
        cache_ = uint8_t(uint32_t(low_) >> 24);
    } else {
        ++pending_;
    }
    low_ = uint32_t(low_) << 8;
}

// The decoder starts with a range of 1, which takes in its first three bytes
// at the first bit. The encoder started alike, so the interval it narrows
// lies below 1 in units of the fifth byte's lowest bit: its first five bytes
// are always zero, and the decoder never reads them.
std::vector<uint8_t> RangeEncoder::finish()
{
    for (int i = 0; i < 5; ++i)
        shift_low();
    constexpr std::size_t leading_zeros = 5;
    for (std::size_t i = 0; i < leading_zeros; ++i)
        if (bytes_.at(i) != 0)
            throw std::logic_error("range encoder: the stream does not start with five zero bytes");
    bytes_.erase(bytes_.begin(), bytes_.begin() + leading_zeros);
    return std::move(bytes_);
}
