#include "tools/image/image_reader.h"

#include <cstring>
#include <numeric>

#include "song/bytes.h"
#include "song/image_layout.h"
#include "song/packed_cell.h"

using namespace image_layout;

namespace {

ImageEnvelope read_envelope(const uint8_t* header, std::size_t points_at, std::size_t count_at,
                            std::size_t sustain_at, std::size_t loop_at, std::size_t type_at)
{
    ImageEnvelope envelope;
    for (int i = 0; i < max_envelope_points; ++i)
        envelope.points[i] = {read_u16(header + points_at + 4 * i), read_u16(header + points_at + 4 * i + 2)};
    envelope.count = header[count_at];
    envelope.sustain = header[sustain_at];
    envelope.loop_start = header[loop_at];
    envelope.loop_end = header[loop_at + 1];
    envelope.type = header[type_at];
    return envelope;
}

const uint8_t* read_instrument(const uint8_t* start, ImageInstrument& instrument)
{
    const uint32_t header_size = read_u32(start);
    const unsigned sample_count = read_u16(start + 4);
    if (sample_count == 0)
        return start + header_size;

    std::memcpy(instrument.keymap.data(), start + instrument_stored_offset, instrument.keymap.size());
    instrument.volume_envelope = read_envelope(start, 106, 202, 204, 205, 210);
    instrument.panning_envelope = read_envelope(start, 154, 203, 207, 208, 211);
    instrument.vibrato_type = start[212];
    instrument.vibrato_sweep = start[213];
    instrument.vibrato_depth = start[214];
    instrument.vibrato_rate = start[215];
    instrument.fadeout = read_u16(start + instrument_fadeout_offset);

    const uint8_t* p = start + header_size;
    std::vector<uint32_t> stored_sizes;
    for (unsigned j = 0; j < sample_count; ++j, p += sample_header_bytes) {
        ImageSample sample;
        stored_sizes.push_back(read_u32(p));
        sample.loop_start = read_u32(p + 4);
        sample.loop_end = read_u32(p + 8);
        sample.volume = p[12];
        sample.finetune = static_cast<int8_t>(p[13]);
        sample.type = p[14];
        sample.panning = p[15];
        sample.relative_note = static_cast<int8_t>(p[16]);
        instrument.samples.push_back(std::move(sample));
    }
    for (unsigned j = 0; j < sample_count; ++j) {
        if (stored_sizes[j] == 0)
            continue;
        ImageSample& sample = instrument.samples[j];
        sample.decoded_bytes = read_u32(p);
        const uint32_t source_bytes = read_u32(p + 4);
        sample.format_index = p[8];
        sample.crossfade_percent = p[9];
        sample.gain = p[10];
        sample.codec_bytes.assign(p + block_header_bytes, p + block_header_bytes + source_bytes);
        p += stored_sizes[j];
    }
    return p;
}

}  // namespace

ImageContents read_song_image(const uint8_t* image)
{
    ImageContents contents;
    ImageSong& song = contents.song;
    contents.header_bytes = read_u32(image);
    // A shorter header leaves the later fields as the record starts them.
    uint8_t header[song_header_bytes] = {};
    std::memcpy(header, image, contents.header_bytes);
    song.restart_position = header[5];
    song.channel_count = header[6];
    song.initial_speed = header[9];
    song.initial_bpm = header[10];
    song.orders.assign(header + 11, header + 11 + header[4]);

    const uint8_t* p = image + contents.header_bytes;
    for (unsigned index = 0; index < header[7]; ++index) {
        const uint8_t* start = p;
        ImagePattern pattern;
        pattern.rows = p[4] + 1;
        const unsigned packed_size = read_u16(p + 5);
        p += pattern_header_bytes;
        pattern.cells.resize(std::size_t(pattern.rows) * song.channel_count);
        if (packed_size != 0)
            for (PatternCell& cell : pattern.cells)
                p = unpack_cell(p, &cell);
        song.patterns.push_back(std::move(pattern));
        contents.pattern_bytes.push_back(std::size_t(p - start));
    }
    for (unsigned index = 0; index < header[8]; ++index) {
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
