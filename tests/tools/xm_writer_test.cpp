/*
 * Builds a module that touches every field the XM writer takes, writes it with write_xm, reads the
 * bytes back with read_xm, and expects each field unchanged with no fault or warning. The envelope
 * and two_pattern_module helpers make the input. Their values differ from one another so that a
 * swapped or dropped field shows. expect_same_envelope compares two envelopes point by point. A
 * second test starts again from the same module, pushes one thing at a time past what the format
 * holds, and expects write_xm to throw std::invalid_argument.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "tools/export/xm_writer.h"
#include "tools/xm/xm_reader.h"

namespace {

// Fills every point, not just the first count, with distinct x values (0, 7, 14, ...), so the
// round trip also checks points past count.
XmEnvelope envelope(uint8_t count, uint8_t type)
{
    XmEnvelope out;
    for (uint16_t i = 0; i < max_envelope_points; ++i)
        out.points[i] = {static_cast<uint16_t>(i * 7), static_cast<uint16_t>(64 - i * 5)};
    out.count = count;
    out.sustain = 1;
    out.loop_start = 1;
    out.loop_end = 2;
    out.type = type;
    return out;
}

XmModule two_pattern_module()
{
    XmModule module;
    module.name = "written";
    module.tracker = "songtool export";
    module.channels = 3;
    module.orders = {1, 0, 1};
    module.restart_position = 2;
    module.speed = 3;
    module.bpm = 150;
    // Two rows and 256 rows give patterns of 6 and 768 cells, stored row by row with three cells
    // to a row.
    for (int rows : {2, 256}) {
        XmPattern pattern;
        pattern.rows = rows;
        pattern.cells.resize(std::size_t(rows) * 3);
        module.patterns.push_back(pattern);
    }
    // Cell 4 is row 1, channel 1 of the first pattern (1 * 3 + 1).
    module.patterns[0].cells[4] = {49, 1, 0x10, 0x0F, 0x06};
    // The last cell, row 255 channel 2, checks that the end of the longest pattern is written.
    module.patterns[1].cells.back() = {97, 0, 0, 0, 0};
    // Cell 300 is row 100, channel 0 (100 * 3 + 0).
    module.patterns[1].cells[300] = {12, 2, 0xC4, 0x08, 0x80};

    XmInstrument lead;
    lead.name = "lead";
    // Key 0 maps to sample 0 and every other key to sample 1, so a keymap written as one value for
    // all keys would fail.
    lead.keymap.fill(1);
    lead.keymap[0] = 0;
    lead.volume_envelope = envelope(4, envelope_on | envelope_sustain);
    lead.panning_envelope = envelope(3, envelope_on | envelope_loop);
    lead.vibrato_type = 1;
    lead.vibrato_sweep = 2;
    lead.vibrato_depth = 3;
    lead.vibrato_rate = 4;
    lead.fadeout = 0x400;
    // The extremes 32767 and -32768 check that 16-bit data come back without clipping or a sign
    // change.
    XmSample forward{.name = "forward", .data = {0, 32767, -32768, 5, -5, 100}, .loop_start = 1, .loop_length = 4};
    forward.loop_type = stored_loop_forward;
    XmSample pingpong{.name = "pingpong", .data = {-1, 1, -2, 2}, .loop_start = 0, .loop_length = 4};
    pingpong.loop_type = stored_loop_pingpong;
    pingpong.volume = 33;
    pingpong.finetune = -100;
    pingpong.panning = 17;
    pingpong.relative_note = -24;
    // With no data, this sample checks that a zero-length sample round-trips with stored_bytes 0.
    XmSample empty;
    empty.name = "empty";
    lead.samples = {forward, pingpong, empty};
    // An instrument with no samples, expected back with an empty sample list.
    XmInstrument bare;
    bare.name = "no samples";
    module.instruments = {lead, bare};
    return module;
}

void expect_same_envelope(const XmEnvelope& read, const XmEnvelope& written)
{
    for (int i = 0; i < max_envelope_points; ++i) {
        EXPECT_EQ(read.points[i].x, written.points[i].x) << i;
        EXPECT_EQ(read.points[i].y, written.points[i].y) << i;
    }
    EXPECT_EQ(read.count, written.count);
    EXPECT_EQ(read.sustain, written.sustain);
    EXPECT_EQ(read.loop_start, written.loop_start);
    EXPECT_EQ(read.loop_end, written.loop_end);
    EXPECT_EQ(read.type, written.type);
}

}  // namespace

// The reader, tested on its own against hand-made layouts, reads back every
// field the writer was given.
TEST(XmWriter, TheReaderReadsBackWhatItWrites)
{
    const XmModule written = two_pattern_module();
    const std::vector<uint8_t> bytes = write_xm(written);
    XmModule read;
    const auto fault = read_xm(bytes.data(), bytes.size(), read);
    ASSERT_FALSE(fault) << fault->offset << ": " << fault->message;

    EXPECT_EQ(read.name, written.name);
    EXPECT_EQ(read.tracker, written.tracker);
    EXPECT_EQ(read.channels, written.channels);
    EXPECT_EQ(read.orders, written.orders);
    EXPECT_EQ(read.restart_position, written.restart_position);
    // The module never sets this field, yet it must read back as true.
    EXPECT_TRUE(read.linear_frequencies);
    EXPECT_EQ(read.speed, written.speed);
    EXPECT_EQ(read.bpm, written.bpm);
    ASSERT_EQ(read.patterns.size(), written.patterns.size());
    for (std::size_t p = 0; p < read.patterns.size(); ++p) {
        EXPECT_EQ(read.patterns[p].rows, written.patterns[p].rows);
        ASSERT_EQ(read.patterns[p].cells.size(), written.patterns[p].cells.size());
        // Cells are compared byte by byte, so every field of PatternCell must match.
        EXPECT_EQ(std::memcmp(read.patterns[p].cells.data(), written.patterns[p].cells.data(),
                              read.patterns[p].cells.size() * sizeof(PatternCell)),
                  0)
            << "pattern " << p;
    }

    ASSERT_EQ(read.instruments.size(), 2u);
    const XmInstrument& lead = read.instruments[0];
    const XmInstrument& source = written.instruments[0];
    EXPECT_EQ(lead.name, source.name);
    EXPECT_EQ(lead.keymap, source.keymap);
    expect_same_envelope(lead.volume_envelope, source.volume_envelope);
    expect_same_envelope(lead.panning_envelope, source.panning_envelope);
    EXPECT_EQ(lead.vibrato_type, source.vibrato_type);
    EXPECT_EQ(lead.vibrato_sweep, source.vibrato_sweep);
    EXPECT_EQ(lead.vibrato_depth, source.vibrato_depth);
    EXPECT_EQ(lead.vibrato_rate, source.vibrato_rate);
    EXPECT_EQ(lead.fadeout, source.fadeout);
    ASSERT_EQ(lead.samples.size(), 3u);
    for (std::size_t j = 0; j < lead.samples.size(); ++j) {
        const XmSample& sample = lead.samples[j];
        const XmSample& expected = source.samples[j];
        EXPECT_EQ(sample.name, expected.name);
        EXPECT_EQ(sample.data, expected.data) << j;
        // Each sample value takes two bytes: the forward sample's six values give 12 and the empty
        // one gives 0.
        EXPECT_EQ(sample.stored_bytes, expected.data.size() * 2) << j;
        EXPECT_EQ(sample.loop_type, expected.loop_type) << j;
        EXPECT_EQ(sample.loop_start, expected.loop_start) << j;
        EXPECT_EQ(sample.loop_length, expected.loop_length) << j;
        EXPECT_EQ(sample.volume, expected.volume) << j;
        EXPECT_EQ(sample.finetune, expected.finetune) << j;
        EXPECT_EQ(sample.panning, expected.panning) << j;
        EXPECT_EQ(sample.relative_note, expected.relative_note) << j;
    }
    EXPECT_EQ(read.instruments[1].name, "no samples");
    EXPECT_TRUE(read.instruments[1].samples.empty());
    EXPECT_TRUE(read.warnings.empty());
}

TEST(XmWriter, RefusesWhatTheFormatCannotHold)
{
    // Each case starts from the valid module and makes one change, so the throw can only come from
    // that change. Captureless lambdas convert to the function pointer taken here.
    const auto refused = [](void (*change)(XmModule&)) {
        XmModule module = two_pattern_module();
        change(module);
        EXPECT_THROW(write_xm(module), std::invalid_argument);
    };
    // Each limit is passed by one: 257 orders or patterns, 129 instruments, 17 samples, 33
    // channels.
    refused([](XmModule& m) { m.orders.resize(257); });
    refused([](XmModule& m) { m.patterns.resize(257, m.patterns[0]); });
    refused([](XmModule& m) { m.instruments.resize(129); });
    refused([](XmModule& m) { m.instruments[0].samples.resize(17); });
    refused([](XmModule& m) { m.channels = 33; });
    refused([](XmModule& m) { m.channels = 0; });
    // Removing one cell leaves the count short of rows * channels. A pattern of zero rows must
    // also be refused.
    refused([](XmModule& m) { m.patterns[0].cells.pop_back(); });
    refused([](XmModule& m) { m.patterns[0] = XmPattern{.rows = 0, .cells = {}}; });
}
