// Sizes and field offsets of the song image sections.
#pragma once

#include <cstddef>

namespace image_layout {

inline constexpr std::size_t song_header_min_bytes = 11;  // up to the order table
inline constexpr std::size_t song_header_bytes = 267;
inline constexpr std::size_t pattern_header_bytes = 7;
inline constexpr std::size_t instrument_header_bytes = 220;
inline constexpr std::size_t empty_instrument_header_bytes = 6;  // size and sample count
inline constexpr std::size_t instrument_stored_offset = 10;  // keymap .. fadeout
inline constexpr std::size_t instrument_fadeout_offset = 216;
inline constexpr std::size_t sample_header_bytes = 17;
inline constexpr std::size_t block_header_bytes = 11;
inline constexpr unsigned source_format_count = 6;

// Packed cell: a first byte with bit 7 set is a mask of the values that follow.
inline constexpr unsigned cell_mask_flag = 0x80;
inline constexpr unsigned key_off_note = 97;
inline constexpr unsigned max_instrument_number = 128;

}  // namespace image_layout
