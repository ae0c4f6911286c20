// The range encoder that writes packed streams (the decoder is
// song/unpack.cpp), and the prices of coding bits, by which the packer
// chooses between ways of coding the same bytes.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

// Prices are in 1/256 bit.
inline constexpr unsigned price_bits = 8;

// The price of coding a bit that has probability p / 2048, for p from 1 to 2047.
extern const std::array<uint32_t, 2048> bit_prices;

// The price of coding `bit` where the probability of a 0 is `probability`
// in 1/2048.
inline uint32_t bit_price(unsigned probability, unsigned bit)
{
    return bit_prices[bit ? 2048 - probability : probability];
}

class RangeEncoder {
public:
    // Codes the bit and moves its probability as the decoder will.
    void encode(uint16_t& probability, unsigned bit);
    // The stream: exactly the bytes the decoder takes in for the bits coded.
    std::vector<uint8_t> finish();

private:
    void shift_low();

    // low_ holds 32 bits and a carry; the byte above them waits in cache_,
    // followed by pending_ 0xff bytes that a carry would turn into zeros.
    uint64_t low_ = 0;
    uint32_t range_ = 1;
    uint8_t cache_ = 0;
    uint64_t pending_ = 0;
    std::vector<uint8_t> bytes_;
};
