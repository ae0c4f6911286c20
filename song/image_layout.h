// Where everything lies in a song image: the size of each section and the
// offset of each field from the start of its section. The loader, the checker
// and the tools that read and write images all go through these names, so
// the layout is written down here only.
#pragma once

#include <cstddef>

namespace image_layout {

// The song header; the loaded Song mirrors it from song_length on.
namespace song_header {
inline constexpr std::size_t size_at = 0;  // u32: the header's own size, where the first pattern starts
inline constexpr std::size_t song_length_at = 4;
inline constexpr std::size_t restart_position_at = 5;
inline constexpr std::size_t channel_count_at = 6;
inline constexpr std::size_t pattern_count_at = 7;
inline constexpr std::size_t instrument_count_at = 8;
inline constexpr std::size_t initial_speed_at = 9;
inline constexpr std::size_t initial_tempo_at = 10;
inline constexpr std::size_t order_table_at = 11;  // one pattern number per order position
inline constexpr std::size_t order_table_bytes = 256;
inline constexpr std::size_t bytes = order_table_at + order_table_bytes;
inline constexpr std::size_t min_bytes = order_table_at;  // a header may end before its order table
}  // namespace song_header

inline constexpr unsigned max_channel_count = 32;

// Each pattern: this header, then its packed cells.
namespace pattern_header {
inline constexpr std::size_t length_at = 0;       // u32: always the header's size, never read
inline constexpr std::size_t last_row_at = 4;     // rows - 1
inline constexpr std::size_t packed_size_at = 5;  // u16: bytes of packed cells; 0 = no cells stored
inline constexpr std::size_t bytes = 7;
}  // namespace pattern_header

// A packed cell: a first byte with the mask flag set names which of the five
// values follow, one bit each (note first); any other first byte is the note,
// and the four other values follow.
inline constexpr unsigned cell_mask_flag = 0x80;
inline constexpr unsigned cell_value_bits = 0x1F;
inline constexpr int cell_values = 5;
inline constexpr unsigned max_instrument_number = 128;  // a higher instrument in a cell reads as none

// One envelope's fields in the instrument header.
struct EnvelopeFields {
    std::size_t points_at;  // 12 points of u16 x (ticks), u16 y (level)
    std::size_t count_at;
    std::size_t sustain_at;
    std::size_t loop_start_at;
    std::size_t loop_end_at;
    std::size_t type_at;  // EnvelopeFlag bits
};

// Each instrument: this header, its sample headers, then a data block for each
// sample that has data. An instrument without samples needs only the size and
// the sample count; the rest of its header, if any, is skipped.
namespace instrument_header {
inline constexpr std::size_t size_at = 0;          // u32: where the sample headers start
inline constexpr std::size_t sample_count_at = 4;  // u16
inline constexpr std::size_t reserved_at = 6;      // u32, always reserved_value
inline constexpr std::size_t keymap_at = 10;       // sample index for each of the 96 notes
inline constexpr std::size_t keymap_bytes = 96;
inline constexpr EnvelopeFields volume_envelope{106, 202, 204, 205, 206, 210};
inline constexpr EnvelopeFields panning_envelope{154, 203, 207, 208, 209, 211};
inline constexpr std::size_t vibrato_type_at = 212;
inline constexpr std::size_t vibrato_sweep_at = 213;
inline constexpr std::size_t vibrato_depth_at = 214;
inline constexpr std::size_t vibrato_rate_at = 215;
inline constexpr std::size_t fadeout_at = 216;      // u16, at most max_fadeout
inline constexpr std::size_t end_reserved_at = 218;  // u16
inline constexpr std::size_t bytes = 220;
inline constexpr std::size_t empty_bytes = sample_count_at + 2;
inline constexpr unsigned reserved_value = 40;
inline constexpr unsigned max_fadeout = 32767;  // the player doubles it into 16 bits
inline constexpr unsigned max_envelope_level = 64;  // of the points an envelope has
// Keymap to fade-out are copied onto the loaded Instrument as they stand.
inline constexpr std::size_t stored_at = keymap_at;
inline constexpr std::size_t stored_bytes = fadeout_at + 2 - keymap_at;
}  // namespace instrument_header

namespace sample_header {
inline constexpr std::size_t stored_size_at = 0;  // u32: bytes of the data block; 0 = no data, no block
inline constexpr std::size_t loop_start_at = 4;   // u32, in decoded samples
inline constexpr std::size_t loop_end_at = 8;     // u32, exclusive
inline constexpr std::size_t volume_at = 12;
inline constexpr std::size_t finetune_at = 13;    // s8
inline constexpr std::size_t type_at = 14;        // StoredLoop bits
inline constexpr std::size_t panning_at = 15;
inline constexpr std::size_t relative_note_at = 16;  // s8
inline constexpr std::size_t bytes = 17;
inline constexpr unsigned max_volume = 64;
}  // namespace sample_header

// A sample's data block: this header, then the codec bytes.
namespace block_header {
inline constexpr std::size_t decoded_bytes_at = 0;  // u32: bytes of 16-bit PCM it decodes to
inline constexpr std::size_t source_bytes_at = 4;   // u32: codec bytes that follow
inline constexpr std::size_t format_at = 8;         // row of the source format table
inline constexpr std::size_t crossfade_at = 9;      // percent of the loop
inline constexpr std::size_t gain_at = 10;
inline constexpr std::size_t bytes = 11;
}  // namespace block_header

inline constexpr unsigned source_format_count = 6;

}  // namespace image_layout
