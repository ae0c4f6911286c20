// The coder and probability model of packed song images, named once for the
// decoder here and the packer in tools/pack (docs/packed-image.md).
#pragma once

#include <cstddef>
#include <cstdint>

namespace packed_model {

// Probabilities of a 0 bit, in 1/2048; each coded bit moves its probability
// a 32nd of the way towards what it saw.
inline constexpr unsigned probability_bits = 11;
inline constexpr unsigned probability_one = 1u << probability_bits;
inline constexpr unsigned move_bits = 5;
// The range is renormalised, a byte at a time, whenever it falls below this.
inline constexpr uint32_t top_value = 1u << 24;

// The kinds of operation; the state is the kinds of the last two.
enum Kind : unsigned { literal = 0, match = 1, rep = 2 };
inline constexpr unsigned state_count = 16;
inline constexpr unsigned next_state(unsigned state, unsigned kind) { return (state * 4 + kind) % state_count; }
// After a copy the next literal is coded as its difference (xor) from the
// byte rep0 back.
inline constexpr bool after_copy(unsigned state) { return state % 4 != literal; }

// Lengths and distances are numbers of 1 or more, coded from the leading 1
// down: before each further bit a bit saying that one follows, each of the
// two with a probability for its place.
inline constexpr unsigned number_levels = 31;
inline constexpr unsigned number_probs = 2 * number_levels;

// Where each group of probabilities starts in the one array.
inline constexpr unsigned is_literal_at = 0;                              // [state]
inline constexpr unsigned is_rep_at = is_literal_at + state_count;        // [state]
inline constexpr unsigned rep_index_at = is_rep_at + state_count;      // [state][2-bit tree, 1..3]
inline constexpr unsigned match_length_at = rep_index_at + state_count * 4;
inline constexpr unsigned rep_length_at = match_length_at + number_probs;  // right after: the match's
static_assert(rep == match + 1);
inline constexpr unsigned distance_at = rep_length_at + number_probs;
inline constexpr unsigned difference_at = distance_at + number_probs;  // [0x100]
inline constexpr unsigned literal_at = difference_at + 0x100;          // [context][0x100]
inline constexpr unsigned literal_probs = 0x100;
inline constexpr unsigned max_literal_context_bits = 5;
inline constexpr unsigned probability_count = literal_at + (literal_probs << max_literal_context_bits);
static_assert(probability_count == 8730, "docs/packed-image.md gives the layout");

}  // namespace packed_model
