#include "song/unpack.h"

#include <algorithm>
#include <utility>

#include "song/bytes.h"
#include "song/packed_model.h"

using namespace packed_model;

namespace {

// Each step of decoding is a function of its own, kept out of line: the
// player carries one copy of each, however many places call it.

// The range decoder and the model's probabilities, in one block on the
// stack. Past the end of the bytes the decoder takes in zeros but counts on,
// so that `at` beyond `size` says it ran out; the main loop looks at that
// before it trusts a copy, and at the end.
struct Decoder {
    const uint8_t* bytes;
    std::size_t size;
    std::size_t at;
    uint32_t range;
    uint32_t code;
    uint16_t probabilities[probability_count];
};

// Decodes a bit with the probability at `at` and moves that probability
// towards it, then takes in a byte whenever the range has fallen short: once
// at most, but three times after the first bit, which the starting range of
// 1 always decodes as a 1.
[[gnu::noinline]] unsigned decode_bit(Decoder& d, unsigned at)
{
    uint16_t& p = d.probabilities[at];
    uint32_t range = (d.range >> probability_bits) * p;
    unsigned bit = 0;
    if (d.code < range) {
        p += (probability_one - p) >> move_bits;
    } else {
        d.code -= range;
        range = d.range - range;
        p -= p >> move_bits;
        bit = 1;
    }
    for (; range < top_value; ++d.at) {
        range <<= 8;
        d.code = d.code << 8 | (d.at < d.size ? d.bytes[d.at] : 0);
    }
    d.range = range;
    return bit;
}

// A number of 1 or more, from its leading 1 down: before each further bit, a
// bit saying that one follows.
[[gnu::noinline]] uint32_t decode_number(Decoder& d, unsigned at)
{
    // Once the value has 32 bits, no bit follows: 31 levels at most.
    uint32_t value = 1;
    for (; value < 0x80000000u && decode_bit(d, at); at += 2)
        value = value * 2 + decode_bit(d, at + 1);
    return value;
}

// A bit tree: from symbol 1 down to `end` (a power of two), each bit with
// the probability of the symbol so far; the bits below the leading 1.
[[gnu::noinline]] unsigned decode_tree(Decoder& d, unsigned at, unsigned end)
{
    unsigned symbol = 1;
    while (symbol < end)
        symbol = symbol * 2 + decode_bit(d, at + symbol);
    return symbol - end;
}

// Decodes the stream, after the settings byte, into out.
[[gnu::noinline]] UnpackFault decode(Decoder& d, uint8_t* out, uint32_t out_size, unsigned literal_shift)
{
    d.at = packed_header_bytes + 1;
    d.range = 1;
    d.code = 0;
    for (uint16_t& p : d.probabilities)
        p = probability_one / 2;
    uint32_t reps[4] = {};
    unsigned state = 0;
    uint32_t pos = 0;
    while (pos < out_size) {
        if (decode_bit(d, is_literal_at + state)) {
            // After a copy, the literal's difference from the byte rep0 back.
            unsigned at = literal_at + (pos ? out[pos - 1] >> literal_shift : 0) * literal_probs;
            unsigned match_byte = 0;
            if (after_copy(state)) {
                at = difference_at;
                match_byte = out[pos - reps[0]];
            }
            out[pos] = static_cast<uint8_t>(decode_tree(d, at, 0x100) ^ match_byte);
            ++pos;
            state = next_state(state, literal);
            continue;
        }
        // A match (is_rep 0) or a rep (1): the kinds 1 and 2.
        const unsigned is_rep = decode_bit(d, is_rep_at + state);
        unsigned index = 3;
        if (is_rep)
            index = decode_tree(d, rep_index_at + state * 4, 4);
        uint32_t length = decode_number(d, match_length_at + is_rep * number_probs);
        if (!is_rep)
            reps[3] = decode_number(d, distance_at);
        for (; index > 0; --index)
            std::swap(reps[index], reps[index - 1]);
        const uint32_t distance = reps[0];
        if (d.at > d.size)
            return UnpackFault::truncated;
        // No distance yet (0), or one from before the start.
        if (distance - 1 >= pos)
            return UnpackFault::bad_distance;
        if (length > out_size - pos)
            return UnpackFault::bad_length;
        for (; length > 0; --length, ++pos)
            out[pos] = out[pos - distance];
        state = next_state(state, match + is_rep);
    }
    if (d.at > d.size)
        return UnpackFault::truncated;
    if (d.at < d.size)
        return UnpackFault::trailing_bytes;
    return d.code ? UnpackFault::unclean_end : UnpackFault::none;
}

}  // namespace

bool is_packed_image(const uint8_t* bytes, std::size_t size)
{
    return size >= packed_header_bytes && read_u32(bytes) == read_u32(packed_magic);
}

uint32_t unpacked_size(const uint8_t* packed, std::size_t packed_size)
{
    return is_packed_image(packed, packed_size) ? read_u32(packed + 4) : 0;
}

UnpackResult unpack(const uint8_t* packed, std::size_t packed_size, uint8_t* out, std::size_t out_size)
{
    if (!is_packed_image(packed, packed_size))
        return {UnpackFault::not_packed, 0};
    if (read_u32(packed + 4) != out_size)
        return {UnpackFault::wrong_size, 4};
    // The stream's first byte sets the literals' context bits.
    const unsigned literal_bits = packed_size > packed_header_bytes ? packed[packed_header_bytes] : 0;
    if (literal_bits > max_literal_context_bits)
        return {UnpackFault::bad_settings, packed_header_bytes};
    Decoder d;
    d.bytes = packed;
    d.size = packed_size;
    const UnpackFault fault = decode(d, out, static_cast<uint32_t>(out_size), 8 - literal_bits);
    return {fault, static_cast<uint32_t>(std::min(d.at, packed_size))};
}
