/*
 * Turns an XmFile description into the bytes of an XM module. It reuses the xm_writer routines for
 * headers, patterns and 16-bit data, and adds what tests vary: header sizes, older file versions
 * and 8-bit delta data. For versions below xm_layout::version, build_xm writes the file header,
 * then all instrument headers, all patterns and all sample data in that order; otherwise it writes
 * the patterns first, then each instrument's headers followed by its sample data. put_pattern
 * turns the current pattern header into the shorter header of the one-byte-rows version.
 */
#include "tests/support/xm_builder.h"

#include <algorithm>

#include "tools/export/xm_writer.h"
#include "tools/image/byte_writer.h"

namespace {

// 8-bit data is stored as the differences of its top bytes.
void put_deltas(std::vector<uint8_t>& out, const std::vector<int16_t>& data, bool sixteen_bit)
{
    if (sixteen_bit) {
        put_xm_sample_data(out, data);
        return;
    }
    int previous = 0;
    for (int16_t value : data) {
        // Keeps the top byte of each 16-bit value and stores its difference from the previous one,
        // wrapping in a byte: 0x1200 then 0x1000 give 0x12 then 0xFE.
        const int stored = value >> 8;
        out.push_back(static_cast<uint8_t>(stored - previous));
        previous = stored;
    }
}

// The instrument's header and sample headers, without the sample data.
void put_instrument_headers(std::vector<uint8_t>& out, const XmFileInstrument& instrument)
{
    XmInstrument fields;
    fields.name = instrument.name;
    // Copies as many keymap entries as XmInstrument holds, so the description's keymap must hold
    // at least that many.
    std::copy_n(instrument.keymap.begin(), fields.keymap.size(), fields.keymap.begin());
    fields.volume_envelope = instrument.volume_envelope;
    fields.panning_envelope = instrument.panning_envelope;
    fields.vibrato_type = instrument.vibrato_type;
    fields.vibrato_sweep = instrument.vibrato_sweep;
    fields.vibrato_depth = instrument.vibrato_depth;
    fields.vibrato_rate = instrument.vibrato_rate;
    fields.fadeout = instrument.fadeout;
    std::vector<uint8_t> header = xm_instrument_header(fields, instrument.samples.size());
    // The size field takes header_size as given, even 0, while the written length falls back to
    // the standard header when it is 0. A nonzero size pads the header with zeros or cuts it
    // short.
    set_u32(header.data() + xm_layout::instrument_header::size_at, instrument.header_size);
    header.resize(instrument.header_size == 0 ? xm_layout::instrument_header::bytes : instrument.header_size, 0);
    out.insert(out.end(), header.begin(), header.end());

    for (const XmFileSample& sample : instrument.samples) {
        // A sample is stereo exactly when it has right-channel data.
        const bool stereo = !sample.right.empty();
        // Bytes per frame: 16-bit stereo gives 4, so 100 frames give a length of 400 bytes, and
        // the loop fields scale the same way.
        const uint32_t unit = (sample.sixteen_bit ? 2 : 1) * (stereo ? 2 : 1);
        const auto type = static_cast<uint8_t>(sample.loop_bits |
                                               (sample.sixteen_bit ? xm_layout::sample_header::sixteen_bit : 0) |
                                               (stereo ? xm_layout::sample_header::stereo : 0));
        put_xm_sample_header(out, {.name = sample.name,
                                   .length_bytes = static_cast<uint32_t>(sample.data.size()) * unit,
                                   .loop_start_bytes = sample.loop_start * unit,
                                   .loop_length_bytes = sample.loop_length * unit,
                                   .volume = sample.volume,
                                   .finetune = sample.finetune,
                                   .type = type,
                                   .panning = sample.panning,
                                   .relative_note = sample.relative_note});
    }
}

void put_sample_data(std::vector<uint8_t>& out, const XmFileInstrument& instrument)
{
    for (const XmFileSample& sample : instrument.samples) {
        put_deltas(out, sample.data, sample.sixteen_bit);
        // The right channel's data follows the left's and starts its own delta chain from 0; for a
        // mono sample it adds nothing.
        put_deltas(out, sample.right, sample.sixteen_bit);
    }
}

// Version 0x0102 stores the row count less one in a byte, so its pattern
// header is a byte shorter: written as 0x0104 does, then moved into place.
void put_pattern(std::vector<uint8_t>& out, const XmFilePattern& pattern, uint16_t version)
{
    if (version != xm_layout::one_byte_rows_version) {
        put_xm_pattern(out, static_cast<unsigned>(pattern.rows), pattern.cells, pattern.header_length);
        return;
    }
    std::vector<uint8_t> later;
    // The rows written here do not matter: only the packed size and the data after the standard
    // header are kept from this output.
    put_xm_pattern(later, 0, pattern.cells);
    // A request for the standard length maps to this version's shorter standard length; other
    // lengths pass through unchanged.
    const std::size_t header_length =
        pattern.header_length == xm_layout::pattern_header::bytes ? xm_layout::pattern_header_0102::bytes
                                                                  : pattern.header_length;
    // The buffer is never shorter than this version's header, even when the length field claims
    // less; a longer length pads with zeros.
    std::vector<uint8_t> header(std::max(header_length, xm_layout::pattern_header_0102::bytes), 0);
    set_u32(header.data() + xm_layout::pattern_header_0102::length_at, static_cast<uint32_t>(header_length));
    // Rows are stored less one, so 64 rows give 63, and 1 to 256 rows fit in the byte.
    header[xm_layout::pattern_header_0102::rows_less_one_at] = static_cast<uint8_t>(pattern.rows - 1);
    std::copy_n(later.begin() + xm_layout::pattern_header::packed_size_at, 2,
                header.begin() + xm_layout::pattern_header_0102::packed_size_at);
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), later.begin() + xm_layout::pattern_header::bytes, later.end());
}

}  // namespace

std::vector<uint8_t> build_xm(const XmFile& file)
{
    std::vector<uint8_t> out;
    put_xm_header(out, {.name = file.name,
                        .tracker = "exemusic tests",
                        .version = file.version,
                        .size = file.header_size,
                        .orders = file.orders,
                        .restart_position = file.restart_position,
                        .channels = file.channels,
                        .pattern_count = static_cast<uint16_t>(file.patterns.size()),
                        .instrument_count = static_cast<uint16_t>(file.instruments.size()),
                        .flags = file.flags,
                        .speed = file.speed,
                        .bpm = file.bpm});
    if (file.version < xm_layout::version) {
        for (const XmFileInstrument& instrument : file.instruments)
            put_instrument_headers(out, instrument);
        for (const XmFilePattern& pattern : file.patterns)
            put_pattern(out, pattern, file.version);
        for (const XmFileInstrument& instrument : file.instruments)
            put_sample_data(out, instrument);
        return out;
    }
    for (const XmFilePattern& pattern : file.patterns)
        put_pattern(out, pattern, file.version);
    for (const XmFileInstrument& instrument : file.instruments) {
        put_instrument_headers(out, instrument);
        put_sample_data(out, instrument);
    }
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
    // Uses the same row-major layout as xm_pattern; channels must match the count it was built
    // with, and there is no bounds check.
    return pattern.cells[std::size_t(row) * channels + channel];
}

XmFileInstrument xm_instrument_with(XmFileSample sample)
{
    XmFileInstrument instrument;
    instrument.samples.push_back(std::move(sample));
    return instrument;
}
