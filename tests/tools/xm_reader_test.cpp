#include <gtest/gtest.h>

#include <functional>

#include "tests/support/xm_builder.h"
#include "tools/image/byte_writer.h"
#include "tools/xm/xm_reader.h"

namespace {

XmModule read_ok(const std::vector<uint8_t>& bytes)
{
    XmModule module;
    const auto fault = read_xm(bytes.data(), bytes.size(), module);
    EXPECT_FALSE(fault) << fault->offset << ": " << fault->message;
    return module;
}

std::vector<int16_t> ramp(std::size_t count, int step = 256)
{
    std::vector<int16_t> data(count);
    for (std::size_t i = 0; i < count; ++i)
        data[i] = static_cast<int16_t>((int(i) * step) % 32768 - 16384);
    return data;
}

}  // namespace

TEST(XmReader, ReadsHeaderPatternsAndInstruments)
{
    XmFile file;
    file.name = "Song";
    file.channels = 2;
    file.orders = {1, 0, 1};
    file.restart_position = 1;
    file.speed = 3;
    file.bpm = 140;
    file.patterns = {xm_pattern(2, 2), xm_pattern(3, 2)};
    xm_cell(file.patterns[1], 2, 2, 1) = {49, 1, 0x40, 0x0F, 0x20};
    xm_cell(file.patterns[1], 2, 0, 0) = {97, 0, 0, 0, 0};

    XmFileInstrument instrument;
    instrument.name = "Lead";
    instrument.keymap[10] = 1;
    instrument.volume_envelope.count = 2;
    instrument.volume_envelope.points[1] = {10, 32};
    instrument.volume_envelope.type = 5;
    instrument.panning_envelope.count = 3;
    instrument.vibrato_type = 2;
    instrument.vibrato_sweep = 3;
    instrument.vibrato_depth = 4;
    instrument.vibrato_rate = 5;
    instrument.fadeout = 0x200;
    XmFileSample eight_bit{.name = "Saw", .data = ramp(100), .sixteen_bit = false};
    eight_bit.volume = 40;
    eight_bit.finetune = -16;
    eight_bit.panning = 30;
    eight_bit.relative_note = -12;
    XmFileSample sixteen_bit{.data = ramp(50, 1001), .loop_start = 10, .loop_length = 20, .loop_bits = 2};
    instrument.samples = {eight_bit, sixteen_bit};
    file.instruments = {instrument};

    const XmModule module = read_ok(build_xm(file));
    EXPECT_EQ(module.name, "Song");
    EXPECT_EQ(module.channels, 2u);
    EXPECT_EQ(module.orders, (std::vector<uint8_t>{1, 0, 1}));
    EXPECT_EQ(module.restart_position, 1u);
    EXPECT_TRUE(module.linear_frequencies);
    EXPECT_EQ(module.speed, 3u);
    EXPECT_EQ(module.bpm, 140u);
    ASSERT_EQ(module.patterns.size(), 2u);
    EXPECT_EQ(module.patterns[1].rows, 3);
    const PatternCell& cell = module.patterns[1].cells[2 * 2 + 1];
    EXPECT_EQ(cell.note, 49);
    EXPECT_EQ(cell.instrument, 1);
    EXPECT_EQ(cell.volume, 0x40);
    EXPECT_EQ(cell.effect, 0x0F);
    EXPECT_EQ(cell.param, 0x20);
    EXPECT_EQ(module.patterns[1].cells[0].note, 97);

    ASSERT_EQ(module.instruments.size(), 1u);
    const XmInstrument& read = module.instruments[0];
    EXPECT_EQ(read.name, "Lead");
    EXPECT_EQ(read.keymap[10], 1);
    EXPECT_EQ(read.volume_envelope.count, 2);
    EXPECT_EQ(read.volume_envelope.points[1].x, 10);
    EXPECT_EQ(read.volume_envelope.points[1].y, 32);
    EXPECT_EQ(read.volume_envelope.type, 5);
    EXPECT_EQ(read.panning_envelope.count, 3);
    EXPECT_EQ(read.vibrato_type, 2);
    EXPECT_EQ(read.vibrato_sweep, 3);
    EXPECT_EQ(read.vibrato_depth, 4);
    EXPECT_EQ(read.vibrato_rate, 5);
    EXPECT_EQ(read.fadeout, 0x200);
    ASSERT_EQ(read.samples.size(), 2u);

    const XmSample& saw = read.samples[0];
    EXPECT_EQ(saw.name, "Saw");
    EXPECT_EQ(saw.volume, 40);
    EXPECT_EQ(saw.finetune, -16);
    EXPECT_EQ(saw.panning, 30);
    EXPECT_EQ(saw.relative_note, -12);
    EXPECT_EQ(saw.stored_bytes, 100u);
    EXPECT_EQ(saw.loop_type, 0);
    ASSERT_EQ(saw.data.size(), 100u);
    for (std::size_t i = 0; i < saw.data.size(); ++i)
        EXPECT_EQ(saw.data[i], ramp(100)[i] / 256 * 256) << i;  // the 8-bit value shifted up

    const XmSample& wide = read.samples[1];
    EXPECT_EQ(wide.data, ramp(50, 1001));
    EXPECT_EQ(wide.stored_bytes, 100u);
    EXPECT_EQ(wide.loop_type, 2);
    EXPECT_EQ(wide.loop_start, 10u);
    EXPECT_EQ(wide.loop_length, 20u);
    EXPECT_TRUE(module.warnings.empty());
}

// What real trackers and converters write besides the plain layout.
TEST(XmReader, ToleratesTheLayoutsTrackersWrite)
{
    XmFile file;
    file.channels = 1;
    file.orders = {0, 1, 0xFF, 0xFF};  // padded with 0xFF
    file.header_size = 20 + 4;         // an order table of just the song length
    file.restart_position = 9;         // beyond the order list
    file.flags = 0;
    file.bpm = 300;
    file.patterns = {xm_pattern(4, 1), XmFilePattern{}, xm_pattern(2, 1), XmFilePattern{}};
    file.patterns[1].rows = 0;  // no rows: 64 empty ones
    file.patterns[3].rows = 32;  // packed size 0: all cells empty
    file.patterns[2].header_length = 13;
    xm_cell(file.patterns[2], 1, 1, 0) = {50, 0, 0, 0, 0};
    file.patterns[2].cells.resize(1);  // cells end early: the rest are empty

    XmFileInstrument empty_short;
    empty_short.header_size = 29;
    XmFileInstrument empty_zero;
    empty_zero.header_size = 0;
    XmFileSample looped{.data = ramp(40), .loop_start = 30, .loop_length = 50, .loop_bits = 3};
    XmFileInstrument short_header = xm_instrument_with(looped);
    short_header.header_size = 33;  // no key map, envelopes or vibrato
    short_header.keymap.assign(96, 5);
    XmFileSample stereo{.data = {1000, 2000, -3000}, .right = {3000, -2000, -1000}};
    XmFileSample loop_outside{.data = ramp(8), .loop_start = 8, .loop_length = 4, .loop_bits = 1};
    XmFileSample no_length{.data = ramp(8), .loop_start = 2, .loop_length = 0, .loop_bits = 1};
    XmFileInstrument more;
    more.samples = {stereo, loop_outside, no_length};
    file.instruments = {empty_short, empty_zero, short_header, more};

    const XmModule module = read_ok(build_xm(file));
    EXPECT_EQ(module.orders, (std::vector<uint8_t>{0, 1}));
    EXPECT_EQ(module.restart_position, 0u);
    EXPECT_FALSE(module.linear_frequencies);
    EXPECT_EQ(module.bpm, 255u);
    EXPECT_EQ(module.patterns[1].rows, 64);
    EXPECT_EQ(module.patterns[1].cells.size(), 64u);
    EXPECT_EQ(module.patterns[2].rows, 2);
    EXPECT_EQ(module.patterns[2].cells[0].note, 0);
    EXPECT_EQ(module.patterns[2].cells[1].note, 0);
    EXPECT_EQ(module.patterns[3].rows, 32);
    EXPECT_EQ(module.patterns[3].cells.size(), 32u);

    ASSERT_EQ(module.instruments.size(), 4u);
    EXPECT_TRUE(module.instruments[0].samples.empty());
    EXPECT_TRUE(module.instruments[1].samples.empty());
    const XmInstrument& cut = module.instruments[2];
    EXPECT_EQ(cut.keymap[0], 0);  // beyond the header: read as 0
    ASSERT_EQ(cut.samples.size(), 1u);
    EXPECT_EQ(cut.samples[0].loop_type, 2);  // both loop bits: ping-pong
    EXPECT_EQ(cut.samples[0].loop_start, 30u);
    EXPECT_EQ(cut.samples[0].loop_length, 10u);  // cut at the sample's end

    const std::vector<XmSample>& samples = module.instruments[3].samples;
    EXPECT_EQ(samples[0].data, (std::vector<int16_t>{2000, 0, -2000}));
    EXPECT_EQ(samples[0].stored_bytes, 12u);
    EXPECT_EQ(samples[1].loop_type, 0);
    EXPECT_EQ(samples[2].loop_type, 0);

    const std::vector<std::string> expected_warnings = {
        "restart position 9 lies beyond the order list; the song restarts at 0",
        "initial tempo 300 BPM is taken as 255",
        "instrument 4 sample 0: stereo sample mixed down to mono",
    };
    EXPECT_EQ(module.warnings, expected_warnings);
}

TEST(XmReader, ModPlugAdpcmSamplesAndMissingInstruments)
{
    XmFile file;
    file.channels = 1;
    file.patterns = {xm_pattern(1, 1)};
    XmFileSample sample{.data = std::vector<int16_t>(5, 0), .sixteen_bit = false};
    file.instruments = {xm_instrument_with(sample)};
    std::vector<uint8_t> bytes = build_xm(file);
    // Re-store the sample as ModPlug ADPCM: a delta table, then nibbles.
    const std::size_t sample_header = bytes.size() - 5 - 40;
    bytes[sample_header + 17] = 0xAD;
    bytes.resize(bytes.size() - 5);
    const uint8_t table[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFF};
    bytes.insert(bytes.end(), table, table + 16);
    bytes.insert(bytes.end(), {0x12, 0x9F, 0x03});
    // A module that declares more instruments than it holds.
    bytes[72] = 3;

    const XmModule module = read_ok(bytes);
    ASSERT_EQ(module.instruments.size(), 1u);
    EXPECT_EQ(module.instruments[0].samples[0].data,
              (std::vector<int16_t>{2 * 256, 3 * 256, 2 * 256, -6 * 256, -3 * 256}));
    EXPECT_EQ(module.instruments[0].samples[0].stored_bytes, 19u);
    EXPECT_EQ(module.warnings, std::vector<std::string>{"the file holds 1 of its 3 instruments; the others are empty"});
}

TEST(XmReader, RefusesBrokenModulesAtTheirOffset)
{
    XmFile good;
    good.channels = 2;
    good.patterns = {xm_pattern(2, 2)};
    xm_cell(good.patterns[0], 2, 0, 0) = {49, 1, 0, 0, 0};
    good.instruments = {xm_instrument_with({.data = ramp(10)})};
    const std::vector<uint8_t> base = build_xm(good);
    const std::size_t pattern = 60 + 276;
    const std::size_t instrument = pattern + 9 + 6;  // cells: 0x83 49 1, then three 0x80

    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        std::size_t offset;
        const char* says;
    } cases[] = {
        {"signature", [](auto& b) { b[3] = 'X'; }, 0, "not an XM module"},
        {"too short", [](auto& b) { b.resize(10); }, 0, "not an XM module"},
        {"version", [](auto& b) { b[58] = 3; }, 58, "XM version 0x0103 is not supported"},
        {"header size", [](auto& b) { set_u32(&b[60], 19); }, 60, "header size 19 is below 20"},
        {"header past end", [](auto& b) { set_u32(&b[60], 100000); }, 60, "the file ends inside the module header"},
        {"song length", [](auto& b) { b[65] = 1; }, 64, "song length 257 is above 256"},
        {"no channels", [](auto& b) { b[68] = 0; }, 68, "0 channels; 1 to 32 can be played"},
        {"33 channels", [](auto& b) { b[68] = 33; }, 68, "33 channels; 1 to 32 can be played"},
        {"patterns", [](auto& b) { b[71] = 1; b[70] = 1; }, 70, "257 patterns"},
        {"instruments", [](auto& b) { b[72] = 129; }, 72, "129 instruments; at most 128"},
        {"pattern rows", [=](auto& b) { b[pattern + 6] = 1; b[pattern + 5] = 1; }, pattern + 5,
         "pattern 0 has 257 rows; at most 256 can be played"},
        {"cell cut", [=](auto& b) { b[pattern + 7] = 2; }, pattern + 9,
         "pattern 0: a cell runs past its packed size of 2 bytes"},
        {"cells past end", [=](auto& b) { b[pattern + 8] = 0x7F; }, pattern + 9,
         "the file ends inside the cells of pattern 0"},
        {"samples", [=](auto& b) { b[instrument + 27] = 17; }, instrument + 27,
         "instrument 1 has 17 samples; at most 16 can be converted"},
        {"instrument size", [=](auto& b) { set_u32(&b[instrument], 3); }, instrument,
         "instrument 1: header size 3 is below 4"},
        {"sample data", [](auto& b) { b.pop_back(); }, 0, "the file ends inside the sample data of instrument 1 "
                                                          "sample 0 (20 bytes needed, 19 left)"},
        {"sample headers", [=](auto& b) { b.resize(instrument + 263 + 39); }, instrument + 263,
         "the file ends inside the sample headers of instrument 1"},
        {"instrument header", [=](auto& b) { b.resize(instrument + 100); }, instrument,
         "the file ends inside the header of instrument 1"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = base;
        c.damage(bytes);
        XmModule module;
        const auto fault = read_xm(bytes.data(), bytes.size(), module);
        ASSERT_TRUE(fault) << c.name;
        if (c.offset) {
            EXPECT_EQ(fault->offset, c.offset) << c.name;
        }
        EXPECT_NE(fault->message.find(c.says), std::string::npos) << c.name << ": " << fault->message;
    }
}
