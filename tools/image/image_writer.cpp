/*
 * Builds a song image from an ImageSong. The image holds a fixed-size song header with the order
 * table, then every pattern as a header plus packed cells. Then comes every instrument as a
 * header, its sample headers, and data blocks for the samples that have codec bytes.
 * write_song_image checks the song-wide limits before writing; limits on patterns and instruments
 * are checked as each is written, and all of them throw std::invalid_argument. Orders, patterns
 * and instruments are capped at 255 because their counts are stored in single bytes.
 */
#include "tools/image/image_writer.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string>

#include "song/image_layout.h"
#include "tools/image/byte_writer.h"

using namespace image_layout;

namespace {

[[noreturn]] void refuse(const std::string& why)
{
    throw std::invalid_argument(why);
}

void write_pattern(const ImagePattern& pattern, unsigned channels, std::vector<uint8_t>& out)
{
    if (pattern.rows < 1 || pattern.rows > 256)
        refuse("a pattern has " + std::to_string(pattern.rows) + " rows; 1 to 256 can be stored");
    const std::size_t cell_count = std::size_t(pattern.rows) * channels;
    // An empty cell list is accepted without the count check; it stands for a pattern whose cells
    // are all empty.
    if (!pattern.cells.empty() && pattern.cells.size() != cell_count)
        refuse("a pattern holds " + std::to_string(pattern.cells.size()) + " cells instead of " +
               std::to_string(cell_count));

    std::vector<uint8_t> packed;
    // Tracks whether any cell has a value. Without this, 64 rows of 4 empty channels would still
    // cost 256 one-byte masks.
    bool any_value = false;
    for (const PatternCell& cell : pattern.cells) {
        pack_cell(cell, packed);
        any_value |= cell.note || cell.instrument || cell.volume || cell.effect || cell.param;
    }
    if (!any_value)
        packed.clear();  // a pattern of empty cells is stored without cell bytes

    // Even 256 rows of 32 channels of six-byte cells fit the 16-bit packed size.
    static_assert(256 * max_channel_count * (1 + cell_values) <= 0xFFFF);
    uint8_t* header = add_section(out, pattern_header::bytes);
    set_u32(header + pattern_header::length_at, pattern_header::bytes);
    // Stored as rows minus one, so 256 rows fit in a byte.
    header[pattern_header::last_row_at] = static_cast<uint8_t>(pattern.rows - 1);
    set_u16(header + pattern_header::packed_size_at, static_cast<uint32_t>(packed.size()));
    out.insert(out.end(), packed.begin(), packed.end());
}

void write_sample_header(const ImageSample& sample, std::vector<uint8_t>& out)
{
    uint8_t* header = add_section(out, sample_header::bytes);
    // A stored size of 0 tells the reader that no data block follows for this sample. Otherwise
    // the size covers the block header plus the codec bytes, which is how far the reader steps.
    const uint32_t stored_size =
        sample.codec_bytes.empty() ? 0 : uint32_t(block_header::bytes + sample.codec_bytes.size());
    set_u32(header + sample_header::stored_size_at, stored_size);
    set_u32(header + sample_header::loop_start_at, sample.loop_start);
    set_u32(header + sample_header::loop_end_at, sample.loop_end);
    header[sample_header::volume_at] = sample.volume;
    header[sample_header::finetune_at] = static_cast<uint8_t>(sample.finetune);
    header[sample_header::type_at] = sample.type;
    header[sample_header::panning_at] = sample.panning;
    header[sample_header::relative_note_at] = static_cast<uint8_t>(sample.relative_note);
}

void write_data_block(const ImageSample& sample, std::vector<uint8_t>& out)
{
    uint8_t* header = add_section(out, block_header::bytes);
    set_u32(header + block_header::decoded_bytes_at, sample.decoded_bytes);
    set_u32(header + block_header::source_bytes_at, static_cast<uint32_t>(sample.codec_bytes.size()));
    header[block_header::format_at] = sample.format_index;
    header[block_header::crossfade_at] = sample.crossfade_percent;
    header[block_header::gain_at] = sample.gain;
    out.insert(out.end(), sample.codec_bytes.begin(), sample.codec_bytes.end());
}

void write_instrument(const ImageInstrument& instrument, bool compact_when_empty, std::vector<uint8_t>& out)
{
    const std::size_t sample_count = instrument.samples.size();
    // The compact form reserves empty_bytes zero bytes with only the size field set; the reader
    // steps over it by that size.
    if (sample_count == 0 && compact_when_empty) {
        uint8_t* header = add_section(out, instrument_header::empty_bytes);
        set_u32(header + instrument_header::size_at, instrument_header::empty_bytes);
        return;
    }
    if (sample_count > max_samples_per_instrument)
        refuse("an instrument has " + std::to_string(sample_count) + " samples; at most 16 can be stored");
    if (instrument.fadeout > instrument_header::max_fadeout)
        refuse("an instrument's fade-out " + std::to_string(instrument.fadeout) + " is 32768 or more");

    uint8_t* header = add_section(out, instrument_header::bytes);
    set_u32(header + instrument_header::size_at, instrument_header::bytes);
    set_u16(header + instrument_header::sample_count_at, static_cast<uint32_t>(sample_count));
    set_u32(header + instrument_header::reserved_at, instrument_header::reserved_value);
    write_instrument_fields(instrument, 0, header);

    for (const ImageSample& sample : instrument.samples)
        write_sample_header(sample, out);
    // Blocks come after every sample header of the instrument, in the same order. Samples without
    // codec bytes are skipped, which matches the zero stored size their headers carry.
    for (const ImageSample& sample : instrument.samples)
        if (!sample.codec_bytes.empty())
            write_data_block(sample, out);
}

}  // namespace

void pack_cell(const PatternCell& cell, std::vector<uint8_t>& out)
{
    const uint8_t values[cell_values] = {cell.note, cell.instrument, cell.volume, cell.effect, cell.param};
    // The mask always has the flag bit set, and one bit for each value that is not zero.
    uint8_t mask = cell_mask_flag;
    for (int field = 0; field < cell_values; ++field)
        if (values[field])
            mask |= static_cast<uint8_t>(1u << field);
    // The plain form wins only when all five values are present.
    if (mask == (cell_mask_flag | cell_value_bits) && cell.note < cell_mask_flag) {
        out.insert(out.end(), values, values + cell_values);
        return;
    }
    out.push_back(mask);
    for (uint8_t value : values)
        if (value)
            out.push_back(value);
}

std::vector<uint8_t> write_song_image(const ImageSong& song)
{
    // The order, pattern and instrument counts each go into a single header byte.
    if (song.orders.size() > 255)
        refuse("the order list has " + std::to_string(song.orders.size()) + " entries; at most 255 can be stored");
    if (song.patterns.size() > 255 || song.instruments.size() > 255)
        refuse("a song image stores at most 255 patterns and 255 instruments");
    if (song.channel_count < 1 || song.channel_count > max_channel_count)
        refuse("a song has " + std::to_string(song.channel_count) + " channels; 1 to 32 can be played");

    std::vector<uint8_t> out;
    // The header pointer is used only before the patterns are appended, while it is still valid.
    uint8_t* header = add_section(out, song_header::bytes);
    set_u32(header + song_header::size_at, song_header::bytes);
    header[song_header::song_length_at] = static_cast<uint8_t>(song.orders.size());
    header[song_header::restart_position_at] = song.restart_position;
    header[song_header::channel_count_at] = song.channel_count;
    header[song_header::pattern_count_at] = static_cast<uint8_t>(song.patterns.size());
    header[song_header::instrument_count_at] = static_cast<uint8_t>(song.instruments.size());
    header[song_header::initial_speed_at] = song.initial_speed;
    header[song_header::initial_tempo_at] = song.initial_bpm;
    std::copy(song.orders.begin(), song.orders.end(), header + song_header::order_table_at);

    for (const ImagePattern& pattern : song.patterns)
        write_pattern(pattern, song.channel_count, out);
    for (const ImageInstrument& instrument : song.instruments)
        write_instrument(instrument, song.compact_empty_instruments, out);
    return out;
}
