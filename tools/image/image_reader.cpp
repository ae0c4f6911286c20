/*
 * Decodes a song image back into an ImageSong, the inverse of write_song_image, and records the
 * bytes the header, each pattern and each instrument took. read_song_image walks the image once
 * with a cursor. It reads the header, then pattern_count patterns, then instrument_count
 * instruments through read_instrument, which returns where the next instrument starts. No bound is
 * checked here, so the image must be one that check_song_image accepts.
 */
#include "tools/image/image_reader.h"

#include <cstddef>
#include <cstring>
#include <numeric>

#include "song/bytes.h"
#include "song/image_layout.h"
#include "song/packed_cell.h"

using namespace image_layout;

namespace {

const uint8_t* read_instrument(const uint8_t* start, ImageInstrument& instrument)
{
    // The record's own size field is used to step past the header, so both the compact header and
    // the full header are read the same way.
    const uint32_t header_size = read_u32(start + instrument_header::size_at);
    const unsigned sample_count = read_u16(start + instrument_header::sample_count_at);
    // An instrument without samples uses only its size; its fields keep their defaults.
    if (sample_count == 0)
        return start + header_size;

    read_instrument_fields(start, 0, instrument);

    const uint8_t* p = start + header_size;
    // Stored sizes are kept because they decide which samples have a data block and how far each
    // block reaches.
    std::vector<uint32_t> stored_sizes;
    for (unsigned j = 0; j < sample_count; ++j, p += sample_header::bytes) {
        ImageSample sample;
        stored_sizes.push_back(read_u32(p + sample_header::stored_size_at));
        sample.loop_start = read_u32(p + sample_header::loop_start_at);
        sample.loop_end = read_u32(p + sample_header::loop_end_at);
        sample.volume = p[sample_header::volume_at];
        sample.finetune = static_cast<int8_t>(p[sample_header::finetune_at]);
        sample.type = p[sample_header::type_at];
        sample.panning = p[sample_header::panning_at];
        sample.relative_note = static_cast<int8_t>(p[sample_header::relative_note_at]);
        instrument.samples.push_back(std::move(sample));
    }
    // Data blocks follow all the sample headers, in sample order. A sample with stored size 0 has
    // no block.
    for (unsigned j = 0; j < sample_count; ++j) {
        if (stored_sizes[j] == 0)
            continue;
        ImageSample& sample = instrument.samples[j];
        sample.decoded_bytes = read_u32(p + block_header::decoded_bytes_at);
        const uint32_t source_bytes = read_u32(p + block_header::source_bytes_at);
        sample.format_index = p[block_header::format_at];
        sample.crossfade_percent = p[block_header::crossfade_at];
        sample.gain = p[block_header::gain_at];
        sample.codec_bytes.assign(p + block_header::bytes, p + block_header::bytes + source_bytes);
        // The cursor advances by the stored size, not by the block header plus the source bytes.
        p += stored_sizes[j];
    }
    return p;
}

}  // namespace

ImageContents read_song_image(const uint8_t* image)
{
    ImageContents contents;
    ImageSong& song = contents.song;
    contents.header_bytes = read_u32(image + song_header::size_at);
    // A shorter header leaves the later fields as the record starts them.
    uint8_t header[song_header::bytes] = {};
    // Copies only header_bytes into a zeroed buffer of the full header size, so every field a
    // shorter header lacks reads as 0.
    std::memcpy(header, image, contents.header_bytes);
    song.restart_position = header[song_header::restart_position_at];
    song.channel_count = header[song_header::channel_count_at];
    song.initial_speed = header[song_header::initial_speed_at];
    song.initial_bpm = header[song_header::initial_tempo_at];
    const uint8_t* orders = header + song_header::order_table_at;
    // Only the song_length played entries are taken from the order table.
    song.orders.assign(orders, orders + header[song_header::song_length_at]);

    const uint8_t* p = image + contents.header_bytes;
    for (unsigned index = 0; index < header[song_header::pattern_count_at]; ++index) {
        const uint8_t* start = p;
        ImagePattern pattern;
        // Rows are stored as the last row index: 0 reads as 1 row and 255 as 256.
        pattern.rows = p[pattern_header::last_row_at] + 1;
        const unsigned packed_size = read_u16(p + pattern_header::packed_size_at);
        p += pattern_header::bytes;
        pattern.cells.resize(std::size_t(pattern.rows) * song.channel_count);
        // A packed size of 0 marks a pattern written without cell bytes; its cells stay default,
        // that is, empty.
        if (packed_size != 0)
            for (PatternCell& cell : pattern.cells)
                p = unpack_cell(p, &cell);
        song.patterns.push_back(std::move(pattern));
        // The pattern's size is measured from before its header, so it includes the header.
        contents.pattern_bytes.push_back(std::size_t(p - start));
    }
    for (unsigned index = 0; index < header[song_header::instrument_count_at]; ++index) {
        const uint8_t* start = p;
        song.instruments.emplace_back();
        p = read_instrument(p, song.instruments.back());
        contents.instrument_bytes.push_back(std::size_t(p - start));
    }
    return contents;
}

std::size_t ImageContents::all_pattern_bytes() const
{
    return std::accumulate(pattern_bytes.begin(), pattern_bytes.end(), std::size_t{0});
}

std::size_t ImageContents::all_instrument_bytes() const
{
    return std::accumulate(instrument_bytes.begin(), instrument_bytes.end(), std::size_t{0});
}
