#include "tools/image/image_writer.h"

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
    if (!pattern.cells.empty() && pattern.cells.size() != cell_count)
        refuse("a pattern holds " + std::to_string(pattern.cells.size()) + " cells instead of " +
               std::to_string(cell_count));

    std::vector<uint8_t> packed;
    bool any_value = false;
    for (const PatternCell& cell : pattern.cells) {
        pack_cell(cell, packed);
        any_value |= cell.note || cell.instrument || cell.volume || cell.effect || cell.param;
    }
    if (!any_value)
        packed.clear();  // a pattern of empty cells is stored without cell bytes

    // Even 256 rows of 32 channels of six-byte cells fit the 16-bit packed size.
    static_assert(256 * 32 * 6 <= 0xFFFF);
    put_u32(out, pattern_header_bytes);
    out.push_back(static_cast<uint8_t>(pattern.rows - 1));
    put_u16(out, static_cast<uint32_t>(packed.size()));
    out.insert(out.end(), packed.begin(), packed.end());
}

void write_envelope_points(const ImageEnvelope& envelope, std::vector<uint8_t>& out)
{
    for (const EnvelopePoint& point : envelope.points) {
        put_u16(out, point.x);
        put_u16(out, point.y);
    }
}

void write_instrument(const ImageInstrument& instrument, bool compact_when_empty, std::vector<uint8_t>& out)
{
    const std::size_t sample_count = instrument.samples.size();
    if (sample_count == 0 && compact_when_empty) {
        put_u32(out, empty_instrument_header_bytes);
        put_u16(out, 0);
        return;
    }
    if (sample_count > max_samples_per_instrument)
        refuse("an instrument has " + std::to_string(sample_count) + " samples; at most 16 can be stored");
    if (instrument.fadeout >= 32768)
        refuse("an instrument's fade-out " + std::to_string(instrument.fadeout) + " is 32768 or more");

    put_u32(out, instrument_header_bytes);
    put_u16(out, static_cast<uint32_t>(sample_count));
    put_u32(out, 40);
    out.insert(out.end(), instrument.keymap.begin(), instrument.keymap.end());
    write_envelope_points(instrument.volume_envelope, out);
    write_envelope_points(instrument.panning_envelope, out);
    const ImageEnvelope& v = instrument.volume_envelope;
    const ImageEnvelope& p = instrument.panning_envelope;
    out.insert(out.end(), {v.count, p.count, v.sustain, v.loop_start, v.loop_end, p.sustain, p.loop_start,
                           p.loop_end, v.type, p.type, instrument.vibrato_type, instrument.vibrato_sweep,
                           instrument.vibrato_depth, instrument.vibrato_rate});
    put_u16(out, instrument.fadeout);
    put_u16(out, 0);

    for (const ImageSample& sample : instrument.samples) {
        put_u32(out, sample.codec_bytes.empty() ? 0 : uint32_t(block_header_bytes + sample.codec_bytes.size()));
        put_u32(out, sample.loop_start);
        put_u32(out, sample.loop_end);
        out.insert(out.end(), {sample.volume, static_cast<uint8_t>(sample.finetune), sample.type, sample.panning,
                               static_cast<uint8_t>(sample.relative_note)});
    }
    for (const ImageSample& sample : instrument.samples) {
        if (sample.codec_bytes.empty())
            continue;
        put_u32(out, sample.decoded_bytes);
        put_u32(out, static_cast<uint32_t>(sample.codec_bytes.size()));
        out.insert(out.end(), {sample.format_index, sample.crossfade_percent, sample.gain});
        out.insert(out.end(), sample.codec_bytes.begin(), sample.codec_bytes.end());
    }
}

}  // namespace

void pack_cell(const PatternCell& cell, std::vector<uint8_t>& out)
{
    const uint8_t values[5] = {cell.note, cell.instrument, cell.volume, cell.effect, cell.param};
    uint8_t mask = cell_mask_flag;
    for (int field = 0; field < 5; ++field)
        if (values[field])
            mask |= static_cast<uint8_t>(1u << field);
    // The plain form wins only when all five values are present.
    if (mask == (cell_mask_flag | 0x1F) && cell.note < cell_mask_flag) {
        out.insert(out.end(), values, values + 5);
        return;
    }
    out.push_back(mask);
    for (uint8_t value : values)
        if (value)
            out.push_back(value);
}

std::vector<uint8_t> write_song_image(const ImageSong& song)
{
    if (song.orders.size() > 255)
        refuse("the order list has " + std::to_string(song.orders.size()) + " entries; at most 255 can be stored");
    if (song.patterns.size() > 255 || song.instruments.size() > 255)
        refuse("a song image stores at most 255 patterns and 255 instruments");
    if (song.channel_count < 1 || song.channel_count > 32)
        refuse("a song has " + std::to_string(song.channel_count) + " channels; 1 to 32 can be played");

    std::vector<uint8_t> out;
    put_u32(out, song_header_bytes);
    out.insert(out.end(), {static_cast<uint8_t>(song.orders.size()),
                           song.restart_position, song.channel_count, static_cast<uint8_t>(song.patterns.size()),
                           static_cast<uint8_t>(song.instruments.size()), song.initial_speed, song.initial_bpm});
    std::array<uint8_t, 256> orders{};
    std::copy(song.orders.begin(), song.orders.end(), orders.begin());
    out.insert(out.end(), orders.begin(), orders.end());

    for (const ImagePattern& pattern : song.patterns)
        write_pattern(pattern, song.channel_count, out);
    for (const ImageInstrument& instrument : song.instruments)
        write_instrument(instrument, song.compact_empty_instruments, out);
    return out;
}
