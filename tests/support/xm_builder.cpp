#include "tests/support/xm_builder.h"

#include <algorithm>

#include "tools/image/byte_writer.h"
#include "tools/image/image_writer.h"

namespace {

void put_text(std::vector<uint8_t>& out, const std::string& text, std::size_t width)
{
    for (std::size_t i = 0; i < width; ++i)
        out.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}

void put_deltas(std::vector<uint8_t>& out, const std::vector<int16_t>& data, bool sixteen_bit)
{
    int previous = 0;
    for (int16_t value : data) {
        const int stored = sixteen_bit ? value : value >> 8;
        if (sixteen_bit)
            put_u16(out, static_cast<uint16_t>(stored - previous));
        else
            out.push_back(static_cast<uint8_t>(stored - previous));
        previous = stored;
    }
}

void put_envelope_points(std::vector<uint8_t>& out, const XmEnvelope& envelope)
{
    for (const EnvelopePoint& point : envelope.points) {
        put_u16(out, point.x);
        put_u16(out, point.y);
    }
}

void put_instrument(std::vector<uint8_t>& out, const XmFileInstrument& instrument)
{
    std::vector<uint8_t> header;
    put_u32(header, instrument.header_size);
    put_text(header, instrument.name, 22);
    header.push_back(0);
    put_u16(header, static_cast<uint32_t>(instrument.samples.size()));
    put_u32(header, 40);
    header.insert(header.end(), instrument.keymap.begin(), instrument.keymap.end());
    put_envelope_points(header, instrument.volume_envelope);
    put_envelope_points(header, instrument.panning_envelope);
    const XmEnvelope& v = instrument.volume_envelope;
    const XmEnvelope& p = instrument.panning_envelope;
    header.insert(header.end(), {v.count, p.count, v.sustain, v.loop_start, v.loop_end, p.sustain, p.loop_start,
                                 p.loop_end, v.type, p.type, instrument.vibrato_type, instrument.vibrato_sweep,
                                 instrument.vibrato_depth, instrument.vibrato_rate});
    put_u16(header, instrument.fadeout);
    header.resize(instrument.header_size == 0 ? 263 : instrument.header_size, 0);
    out.insert(out.end(), header.begin(), header.end());

    for (const XmFileSample& sample : instrument.samples) {
        const uint32_t unit = (sample.sixteen_bit ? 2 : 1) * (sample.right.empty() ? 1 : 2);
        put_u32(out, static_cast<uint32_t>(sample.data.size()) * unit);
        put_u32(out, sample.loop_start * unit);
        put_u32(out, sample.loop_length * unit);
        out.push_back(sample.volume);
        out.push_back(static_cast<uint8_t>(sample.finetune));
        out.push_back(static_cast<uint8_t>(sample.loop_bits | (sample.sixteen_bit ? 0x10 : 0) |
                                           (sample.right.empty() ? 0 : 0x20)));
        out.push_back(sample.panning);
        out.push_back(static_cast<uint8_t>(sample.relative_note));
        out.push_back(0);
        put_text(out, sample.name, 22);
    }
    for (const XmFileSample& sample : instrument.samples) {
        put_deltas(out, sample.data, sample.sixteen_bit);
        put_deltas(out, sample.right, sample.sixteen_bit);
    }
}

}  // namespace

std::vector<uint8_t> build_xm(const XmFile& file)
{
    std::vector<uint8_t> out;
    put_text(out, "Extended Module: ", 17);
    put_text(out, file.name, 20);
    out.push_back(0x1A);
    put_text(out, "exemusic tests", 20);
    put_u16(out, file.version);
    put_u32(out, file.header_size);
    put_u16(out, static_cast<uint32_t>(file.orders.size()));
    put_u16(out, file.restart_position);
    put_u16(out, file.channels);
    put_u16(out, static_cast<uint32_t>(file.patterns.size()));
    put_u16(out, static_cast<uint32_t>(file.instruments.size()));
    put_u16(out, file.flags);
    put_u16(out, file.speed);
    put_u16(out, file.bpm);
    std::vector<uint8_t> orders = file.orders;
    orders.resize(file.header_size - 20, 0);
    out.insert(out.end(), orders.begin(), orders.end());

    for (const XmFilePattern& pattern : file.patterns) {
        std::vector<uint8_t> packed;
        for (const PatternCell& cell : pattern.cells)
            pack_cell(cell, packed);
        put_u32(out, pattern.header_length);
        out.push_back(0);
        put_u16(out, static_cast<uint32_t>(pattern.rows));
        put_u16(out, static_cast<uint32_t>(packed.size()));
        out.resize(out.size() + pattern.header_length - 9, 0);
        out.insert(out.end(), packed.begin(), packed.end());
    }
    for (const XmFileInstrument& instrument : file.instruments)
        put_instrument(out, instrument);
    return out;
}

XmFilePattern xm_pattern(int rows, uint16_t channels)
{
    XmFilePattern pattern;
    pattern.rows = rows;
    pattern.cells.resize(std::size_t(rows) * channels);
    return pattern;
}

PatternCell& xm_cell(XmFilePattern& pattern, uint16_t channels, int row, int channel)
{
    return pattern.cells[std::size_t(row) * channels + channel];
}

XmFileInstrument xm_instrument_with(XmFileSample sample)
{
    XmFileInstrument instrument;
    instrument.samples.push_back(std::move(sample));
    return instrument;
}
