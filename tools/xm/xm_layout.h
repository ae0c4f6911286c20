// Where everything lies in a FastTracker 2 module (XM 0x0104, and the older
// 0x0102 and 0x0103 where they differ): the size of each section and the
// offset of each field from the start of its section, named once for the
// reader and the writer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "song/image_layout.h"

namespace xm_layout {

inline constexpr char signature[] = "Extended Module: ";
inline constexpr uint16_t version = 0x0104;
// Versions 0x0102 and 0x0103 store every instrument (without its sample data)
// before the patterns, and the sample data of all instruments after them.
inline constexpr uint16_t oldest_version = 0x0102;
// Version 0x0102 stores a pattern's row count less one, in one byte.
inline constexpr uint16_t one_byte_rows_version = 0x0102;

// The module header. Its size field counts from its own offset, so the first
// pattern starts at size_at + the stored size.
namespace module_header {
inline constexpr std::size_t signature_bytes = 17;
inline constexpr std::size_t name_at = 17;
inline constexpr std::size_t name_bytes = 20;
inline constexpr std::size_t end_of_text_at = 37;  // 0x1A, so that a listing of the file stops there
inline constexpr uint8_t end_of_text = 0x1A;
inline constexpr std::size_t tracker_at = 38;
inline constexpr std::size_t tracker_bytes = 20;
inline constexpr std::size_t version_at = 58;       // u16
inline constexpr std::size_t size_at = 60;          // u32
inline constexpr std::size_t song_length_at = 64;   // u16
inline constexpr std::size_t restart_at = 66;       // u16
inline constexpr std::size_t channel_count_at = 68;
inline constexpr std::size_t pattern_count_at = 70;
inline constexpr std::size_t instrument_count_at = 72;
inline constexpr std::size_t flags_at = 74;  // bit 0: linear frequency table
inline constexpr std::size_t speed_at = 76;
inline constexpr std::size_t bpm_at = 78;
inline constexpr std::size_t order_table_at = 80;
inline constexpr std::size_t fields_bytes = order_table_at - size_at;  // the size field up to the orders
inline constexpr std::size_t order_table_bytes = 256;
inline constexpr std::size_t standard_size = fields_bytes + order_table_bytes;
inline constexpr uint16_t linear_frequencies = 1;
}  // namespace module_header

// Each pattern: this header, then its packed cells, packed as song images pack them.
namespace pattern_header {
inline constexpr std::size_t length_at = 0;  // u32: the header's size
inline constexpr std::size_t packing_at = 4;  // always 0
inline constexpr std::size_t rows_at = 5;     // u16
inline constexpr std::size_t packed_size_at = 7;  // u16
inline constexpr std::size_t bytes = 9;
}  // namespace pattern_header

namespace pattern_header_0102 {
inline constexpr std::size_t length_at = 0;
inline constexpr std::size_t packing_at = 4;
inline constexpr std::size_t rows_less_one_at = 5;  // u8
inline constexpr std::size_t packed_size_at = 6;    // u16
inline constexpr std::size_t bytes = 8;
}  // namespace pattern_header_0102

// Each instrument: this header, its sample headers when it has samples, then
// their data, one sample after another.
namespace instrument_header {
inline constexpr std::size_t size_at = 0;  // u32
inline constexpr std::size_t name_at = 4;
inline constexpr std::size_t name_bytes = 22;
inline constexpr std::size_t sample_count_at = 27;        // u16
inline constexpr std::size_t sample_header_size_at = 29;  // u32
inline constexpr std::size_t keymap_at = 33;
// From the key map to the fade-out the fields lie as in a song image's
// instrument header, this much further on.
inline constexpr std::size_t image_fields_shift = keymap_at - image_layout::instrument_header::keymap_at;
static_assert(image_layout::instrument_header::volume_envelope.points_at + image_fields_shift == 129);
static_assert(image_layout::instrument_header::panning_envelope.type_at + image_fields_shift == 234);
static_assert(image_layout::instrument_header::fadeout_at + image_fields_shift == 239);
inline constexpr std::size_t bytes = 263;
// The tracker writes at most 16 samples an instrument; other writers up to 32,
// which players read.
inline constexpr unsigned max_samples = 32;
}  // namespace instrument_header

namespace sample_header {
inline constexpr std::size_t length_at = 0;       // u32, in bytes
inline constexpr std::size_t loop_start_at = 4;   // u32, in bytes
inline constexpr std::size_t loop_length_at = 8;  // u32, in bytes
inline constexpr std::size_t volume_at = 12;
inline constexpr std::size_t finetune_at = 13;  // s8
inline constexpr std::size_t type_at = 14;      // loop bits as song images store them, sixteen_bit, stereo
inline constexpr std::size_t panning_at = 15;   // 0 left .. 255 right
inline constexpr std::size_t relative_note_at = 16;  // s8
inline constexpr std::size_t compression_at = 17;    // modplug_adpcm, else 0
inline constexpr std::size_t name_at = 18;
inline constexpr std::size_t name_bytes = 22;
inline constexpr std::size_t bytes = 40;
inline constexpr uint8_t sixteen_bit = 0x10;
inline constexpr uint8_t stereo = 0x20;
inline constexpr uint8_t modplug_adpcm = 0xAD;
}  // namespace sample_header

}  // namespace xm_layout
