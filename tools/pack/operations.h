// The operations of a packed stream and how the model codes them, written
// once for every sink of bits: the stream writer codes them, the packer's
// parse prices them (PriceSink). docs/packed-image.md describes the model.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "song/packed_model.h"
#include "tools/pack/range_encoder.h"

// What the coder knows of the operations before: the state (the kinds of the
// last two) and the last four copy distances, most recent first; 0 is none.
struct History {
    unsigned state = 0;
    uint32_t reps[4] = {0, 0, 0, 0};

    bool operator==(const History&) const = default;
};

struct Op {
    packed_model::Kind kind;
    uint32_t length;     // 1 for a literal
    uint32_t distance;   // a match's
    unsigned rep_index;  // a rep's: which of the four distances it copies from
};

inline History after(History history, const Op& op)
{
    using namespace packed_model;
    if (op.kind != literal) {
        unsigned index = op.kind == match ? 3 : op.rep_index;
        const uint32_t distance = op.kind == match ? op.distance : history.reps[index];
        for (; index > 0; --index)
            history.reps[index] = history.reps[index - 1];
        history.reps[0] = distance;
    }
    history.state = next_state(history.state, op.kind);
    return history;
}

// Adds up the prices of bits at the probabilities as they stand.
struct PriceSink {
    const uint16_t* probabilities;
    uint32_t total = 0;

    void bit(unsigned at, unsigned bit) { total += bit_price(probabilities[at], bit); }
};

template <class Sink>
void code_tree(Sink& sink, unsigned at, unsigned end, unsigned value)
{
    unsigned symbol = 1;
    for (unsigned mask = end >> 1; mask > 0; mask >>= 1) {
        const unsigned bit = (value & mask) != 0;
        sink.bit(at + symbol, bit);
        symbol = symbol * 2 + bit;
    }
}

template <class Sink>
void code_number(Sink& sink, unsigned at, uint32_t value)
{
    const unsigned extra = std::bit_width(value) - 1;
    for (unsigned level = 0; level < extra; ++level) {
        sink.bit(at + 2 * level, 1);
        sink.bit(at + 2 * level + 1, (value >> (extra - 1 - level)) & 1);
    }
    if (extra < packed_model::number_levels)
        sink.bit(at + 2 * extra, 0);
}

// A literal's probabilities and the byte it is coded against: after a copy
// the difference from the byte rep0 back, otherwise the byte itself in the
// context of the byte before.
struct LiteralCoding {
    unsigned at;
    unsigned match_byte;
};

inline LiteralCoding literal_coding(const History& history, const uint8_t* data, std::size_t pos,
                                    unsigned literal_bits)
{
    using namespace packed_model;
    if (after_copy(history.state))
        return {difference_at, data[pos - history.reps[0]]};
    return {literal_at + (pos ? data[pos - 1] >> (8 - literal_bits) : 0) * literal_probs, 0};
}

// Codes op at pos of data, the bytes the decoder will have written (a literal
// codes data[pos]).
template <class Sink>
void code_op(Sink& sink, const History& history, const uint8_t* data, std::size_t pos, const Op& op,
             unsigned literal_bits)
{
    using namespace packed_model;
    sink.bit(is_literal_at + history.state, op.kind == literal);
    if (op.kind == literal) {
        const LiteralCoding coding = literal_coding(history, data, pos, literal_bits);
        code_tree(sink, coding.at, 0x100, data[pos] ^ coding.match_byte);
        return;
    }
    sink.bit(is_rep_at + history.state, op.kind == rep);
    if (op.kind == rep) {
        code_tree(sink, rep_index_at + history.state * 4, 4, op.rep_index);
        code_number(sink, rep_length_at, op.length);
    } else {
        code_number(sink, match_length_at, op.length);
        code_number(sink, distance_at, op.distance);
    }
}
