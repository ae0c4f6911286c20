#include "song/unpack.h"

#include <algorithm>
#include <utility>

#include "song/bytes.h"

using namespace packed_model;

namespace {

// The range decoder and the model's probabilities, in one block on the
// stack. Past the end of the bytes the decoder reads zeros but counts on, so
// that `at` beyond `size` says it ran out; the main loop stops on that before
// it trusts what it decoded.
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
    uint32_t code = d.code;
    const unsigned bit = code >= range;
    if (bit) {
        code -= range;
        range = d.range - range;
        p -= p >> move_bits;
    } else {
        p += (probability_one - p) >> move_bits;
    }
    std::size_t next = d.at;
    for (; range < top_value; ++next) {
        range <<= 8;
        code = code << 8 | (next < d.size ? d.bytes[next] : 0);
    }
    d.at = next;
    d.range = range;
    d.code = code;
    return bit;
}

// A number of 1 or more, from its leading 1 down: before each further bit, a
// bit saying that one follows.
[[gnu::noinline]] uint32_t decode_number(Decoder& d, unsigned at)
{
    uint32_t value = 1;
    for (unsigned end = at + number_probs; at < end && decode_bit(d, at); at += 2)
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

[[gnu::noinline]] UnpackFault decode(Decoder& d, uint8_t* out, uint32_t out_size, unsigned literal_shift)
{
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
        unsigned index = 3;
        unsigned length_at = match_length_at;
        unsigned kind = match;
        if (decode_bit(d, is_rep_at + state)) {
            index = decode_tree(d, rep_index_at + state * 4, 4);
            length_at = rep_length_at;
            kind = rep;
        }
        uint32_t length = decode_number(d, length_at);
        if (kind == match)
            reps[3] = decode_number(d, distance_at);
        for (; index > 0; --index)
            std::swap(reps[index], reps[index - 1]);
        const uint32_t distance = reps[0];
        if (d.at > d.size)
            return UnpackFault::truncated;
        if (distance - 1 >= pos)
            return UnpackFault::bad_distance;
        if (length > out_size - pos)
            return UnpackFault::bad_length;
        for (; length > 0; --length, ++pos)
            out[pos] = out[pos - distance];
        state = next_state(state, kind);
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
    Decoder d;
    d.bytes = packed;
    d.size = packed_size;
    d.at = packed_header_bytes + 1;
    d.range = 1;
    d.code = 0;
    // The stream's first byte sets the literals' context bits.
    const unsigned literal_bits = packed_size > packed_header_bytes ? packed[packed_header_bytes] : 0;
    const UnpackFault fault = literal_bits > max_literal_context_bits
                                  ? UnpackFault::bad_settings
                                  : decode(d, out, static_cast<uint32_t>(out_size), 8 - literal_bits);
    return {fault, static_cast<uint32_t>(std::min(d.at, packed_size))};
}
