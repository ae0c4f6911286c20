/*
 * Tests read_xm directly. Builder modules, sometimes with bytes patched at fixed offsets, are
 * parsed into an XmModule, and the tests check its fields, sample data and warnings, or the
 * fault's offset and message. read_ok wraps a read that should succeed. The tests cover the plain
 * layout and the quirks trackers write. They also cover ModPlug ADPCM samples and refusals at
 * exact offsets. The rest handle cut-off files, short pattern headers, newer and older version
 * layouts, trimming to 16 samples, and order entries beyond the header.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "tests/support/xm_builder.h"
#include "tools/image/byte_writer.h"
#include "tools/xm/xm_reader.h"

namespace {

// Records a failure on a fault but still returns the module. gtest evaluates the streamed fault
// fields only when a fault is present.
XmModule read_ok(const std::vector<uint8_t>& bytes)
{
    XmModule module;
    const auto fault = read_xm(bytes.data(), bytes.size(), module);
    EXPECT_FALSE(fault) << fault->offset << ": " << fault->message;
    return module;
}

// Gives i * step, wrapped at 32768, shifted down by 16384. With step 256: i=0 gives -16384, i=1
// gives -16128, and i=100 gives 25600 - 16384 = 9216.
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
    // Row 2, channel 1 of a 2-channel pattern is cell 2 * 2 + 1.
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
    // stored_bytes counts file bytes: 100 8-bit frames take 100 bytes, and 50 16-bit frames also
    // take 100.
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
    // Only the 0xFF padding entries are dropped, so the orders read back as {0, 1}.
    file.orders = {0, 1, 0xFF, 0xFF};  // padded with 0xFF
    file.header_size = 20 + 4;         // an order table of just the song length
    file.restart_position = 9;         // beyond the order list
    file.flags = 0;
    file.bpm = 300;
    file.patterns = {xm_pattern(4, 1), XmFilePattern{}, xm_pattern(2, 1), XmFilePattern{}};
    file.patterns[1].rows = 0;  // no rows: 64 empty ones
    file.patterns[3].rows = 32;  // packed size 0: all cells empty
    // A header of 13 bytes, 4 longer than the usual 9. The cells are read from byte 13.
    file.patterns[2].header_length = 13;
    xm_cell(file.patterns[2], 1, 1, 0) = {50, 0, 0, 0, 0};
    // Only one cell remains, so row 1's note 50 is lost and both rows read empty.
    file.patterns[2].cells.resize(1);  // cells end early: the rest are empty

    XmFileInstrument empty_short;
    empty_short.header_size = 29;
    XmFileInstrument empty_zero;
    // Instruments with header sizes 29 and 0 read as having no samples.
    empty_zero.header_size = 0;
    XmFileSample looped{.data = ramp(40), .loop_start = 30, .loop_length = 50, .loop_bits = 3};
    XmFileInstrument short_header = xm_instrument_with(looped);
    short_header.header_size = 33;  // no key map, envelopes or vibrato
    short_header.keymap.assign(96, 5);
    // The left and right channels average to {2000, 0, -2000}, and stored_bytes counts both
    // channels: 2 × 3 × 2 = 12.
    XmFileSample stereo{.data = {1000, 2000, -3000}, .right = {3000, -2000, -1000}};
    // A loop starting at frame 8 of an 8-frame sample, and a loop of length 0, both read as no
    // loop.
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
    // Loop start 30 with length 50 on a 40-frame sample is cut to 40 - 30 = 10.
    EXPECT_EQ(cut.samples[0].loop_length, 10u);  // cut at the sample's end

    const std::vector<XmSample>& samples = module.instruments[3].samples;
    EXPECT_EQ(samples[0].data, (std::vector<int16_t>{2000, 0, -2000}));
    EXPECT_EQ(samples[0].stored_bytes, 12u);
    EXPECT_EQ(samples[1].loop_type, 0);
    EXPECT_EQ(samples[2].loop_type, 0);

    // Warnings name instruments from 1 and samples from 0. The zero-row pattern, the empty packed
    // pattern, the long pattern header and the short instrument headers add no warning.
    const std::vector<std::string> expected_warnings = {
        "restart position 9 lies beyond the order list; the song restarts at 0",
        "initial tempo 300 BPM is taken as 255",
        "instrument 3 sample 0: its loop runs past the sample's end and ends with it, as in the tracker",
        "instrument 4 sample 0: stereo sample mixed down to mono",
        "instrument 4 sample 1: its loop starts past the sample's end; the sample plays once, as in the tracker",
        "instrument 4 sample 2: its loop has no length; the sample plays once, as in the tracker",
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
    // The plain data is replaced by a 16-byte delta table and 3 bytes of nibbles for the 5 frames,
    // so stored_bytes is 16 + 3 = 19.
    bytes.resize(bytes.size() - 5);
    const uint8_t table[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFF};
    bytes.insert(bytes.end(), table, table + 16);
    bytes.insert(bytes.end(), {0x12, 0x9F, 0x03});
    // A module that declares more instruments than it holds.
    bytes[72] = 3;

    const XmModule module = read_ok(bytes);
    // The declared count of 3 is reduced to what the file holds, with one warning.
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
    // The module header starts at 60 and is 276 bytes long, so pattern 0 begins at 336.
    const std::size_t pattern = 60 + 276;
    // Pattern 0 occupies its 9-byte header plus 6 packed bytes before instrument 1 begins.
    const std::size_t instrument = pattern + 9 + 6;  // cells: 0x83 49 1, then three 0x80

    // Pairs each damage with the offset the fault must name and text its message must contain. An
    // offset of 0 is not compared.
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        std::size_t offset;
        const char* says;
    } cases[] = {
        {"signature", [](auto& b) { b[3] = 'X'; }, 0, "not an XM module"},
        {"too short", [](auto& b) { b.resize(10); }, 0, "not an XM module"},
        {"old version", [](auto& b) { b[58] = 1; }, 58, "XM version 0x0101 is not supported (only 0x0102 and later)"},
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
        {"samples", [=](auto& b) { b[instrument + 27] = 33; }, instrument + 27,
         "instrument 1 has 33 samples; an XM instrument holds at most 32"},
        {"instrument size", [=](auto& b) { set_u32(&b[instrument], 3); }, instrument,
         "instrument 1: header size 3 is below 4"},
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

namespace {

// Two patterns and three instruments of one 10-frame 16-bit sample each, the
// second looping over its last 6 frames: the sections lie at fixed offsets.
XmFile three_instrument_song()
{
    XmFile file;
    file.channels = 2;
    file.patterns = {xm_pattern(2, 2), xm_pattern(2, 2)};
    // Only pattern 0 has a note, so pattern 1 is 4 empty cells of one byte each.
    xm_cell(file.patterns[0], 2, 0, 0) = {49, 1, 0, 0, 0};
    // The loop runs from frame 4 to the sample's end at frame 10.
    XmFileSample looped{.data = ramp(10, 3000), .loop_start = 4, .loop_length = 6, .loop_bits = 1};
    file.instruments = {xm_instrument_with({.data = ramp(10, 1000)}), xm_instrument_with(looped),
                        xm_instrument_with({.data = ramp(10, 2000)})};
    return file;
}

}  // namespace

// A file cut short is read as far as it goes; one warning names where it
// ends and what that leaves empty.
TEST(XmReader, ReadsWhatAFileCutShortHolds)
{
    const std::vector<uint8_t> whole = build_xm(three_instrument_song());
    // Section offsets in the whole file: pattern 0 at 336, pattern 1 at 351, and instrument 1 at
    // 364. Each instrument is 323 bytes (263 header + 40 sample header + 20 data), placing
    // instruments 2 and 3 at 687 and 1010. The file is 1333 bytes.
    constexpr std::size_t pattern0 = 60 + 276;
    constexpr std::size_t pattern1 = pattern0 + 9 + 6;  // cells: 0x83 49 1, then three 0x80
    constexpr std::size_t instrument1 = pattern1 + 9 + 4;
    constexpr std::size_t instrument_bytes = 263 + 40 + 20;
    constexpr std::size_t instrument2 = instrument1 + instrument_bytes;
    constexpr std::size_t instrument3 = instrument2 + instrument_bytes;
    ASSERT_EQ(whole.size(), instrument3 + instrument_bytes);

    struct Case {
        std::size_t size;
        const char* warning;
        std::size_t patterns_with_notes;  // of the two; each keeps 2 rows unless left empty (64)
        std::size_t instruments;
        std::size_t last_sample_frames;  // of the last instrument read
    } cases[] = {
        {pattern0 + 9 + 4,
         "the file ends inside the cells of pattern 0 at offset 345 (6 bytes needed, 4 left); left empty: the rest "
         "of pattern 0, pattern 1, instruments 1 to 3",
         1, 0, 0},
        {pattern1 + 5,
         "the file ends inside the header of pattern 1 at offset 351 (9 bytes needed, 5 left); left empty: "
         "pattern 1, instruments 1 to 3",
         1, 0, 0},
        {instrument1 + 263 + 40 + 7,
         "the file ends inside the sample data of instrument 1 sample 0 at offset 667 (20 bytes needed, 7 left); "
         "left empty: the rest of instrument 1 sample 0 (silence), instruments 2 to 3",
         1, 1, 3},
        {instrument2 + 24,
         "the file ends inside the header of instrument 2 at offset 687 (263 bytes needed, 24 left); left empty: "
         "instruments 2 to 3",
         1, 1, 10},
        {instrument2 + 263 + 10,
         "the file ends inside the sample headers of instrument 2 at offset 950 (40 bytes needed, 10 left); left "
         "empty: instruments 2 to 3",
         1, 1, 10},
        {instrument3 + 3,
         "the file ends inside the header of instrument 3 at offset 1010 (4 bytes needed, 3 left); left empty: "
         "instrument 3",
         1, 2, 10},
        {instrument3 + 263 + 40,
         "the file ends inside the sample data of instrument 3 sample 0 at offset 1313 (20 bytes needed, 0 left); "
         "left empty: the data of 1 sample",
         1, 3, 0},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(c.size));
        const XmModule module = read_ok(cut);
        EXPECT_EQ(module.warnings, std::vector<std::string>{c.warning}) << c.size;
        ASSERT_EQ(module.patterns.size(), 2u) << c.size;
        EXPECT_EQ(module.patterns[0].cells[0].note, 49) << c.size;
        // Pattern 1 counts as read only when all its cells are present, at sizes of 364 and above.
        // Otherwise it becomes 64 empty rows.
        const bool pattern1_read = c.size >= instrument1;
        EXPECT_EQ(module.patterns[1].rows, pattern1_read ? 2 : 64) << c.size;
        EXPECT_EQ(module.patterns[1].cells.size(), module.patterns[1].rows * 2u) << c.size;
        ASSERT_EQ(module.instruments.size(), c.instruments) << c.size;
        if (c.instruments) {
            EXPECT_EQ(module.instruments.back().samples[0].data.size(), c.last_sample_frames) << c.size;
        }
    }

    // What a cut sample holds is kept, the rest is silence as far as its loop reaches.
    const std::size_t in_loop = instrument2 + 263 + 40 + 12;
    const XmModule module = read_ok(std::vector<uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(in_loop)));
    const XmSample& looped = module.instruments[1].samples[0];
    std::vector<int16_t> expected = ramp(10, 3000);
    std::fill(expected.begin() + 6, expected.end(), 0);
    EXPECT_EQ(looped.data, expected);
    EXPECT_EQ(looped.stored_bytes, 12u);
    EXPECT_EQ(looped.loop_type, 1);
    EXPECT_EQ(looped.loop_start, 4u);
    EXPECT_EQ(looped.loop_length, 6u);
}

// A pattern header that states fewer bytes than its nine: its cells start
// where it says, over the last fields. Here at byte 7, so that the packed
// size, 128, is also the first two bytes of the cells: an empty cell (0x80)
// and a plain one (0x00 and four bytes); then C-4 at row 2 and 120 empty cells.
TEST(XmReader, ReadsCellsWhereAShortPatternHeaderSays)
{
    XmFile file;
    file.channels = 1;
    file.patterns = {XmFilePattern{.rows = 123}};
    std::vector<uint8_t> bytes = build_xm(file);
    const std::size_t pattern = 60 + 276;
    // Bytes 0 to 3 hold header length 7, byte 4 the packing type, and bytes 5 and 6 the row count
    // of 123. The cells follow: 0x80 for row 0, 0x00 and four bytes for row 1, then 0x81 49 for
    // row 2.
    std::vector<uint8_t> header_and_cells = {7, 0, 0, 0, 0, 123, 0, 0x80, 0x00, 0, 0, 0, 0, 0x81, 49};
    // The packed size is 128, so 128 cell bytes follow byte 7. The remaining 120 bytes of 0x80
    // fill rows 3 to 122.
    header_and_cells.resize(7 + 128, 0x80);
    // Replaces the builder's 9-byte header with the short header and its cells.
    bytes.erase(bytes.begin() + pattern, bytes.begin() + pattern + 9);
    bytes.insert(bytes.begin() + pattern, header_and_cells.begin(), header_and_cells.end());

    const XmModule module = read_ok(bytes);
    EXPECT_EQ(module.warnings, std::vector<std::string>{"pattern 0's header states 7 bytes, fewer than its 9; its "
                                                        "cells are read from there, as the peers read them"});
    ASSERT_EQ(module.patterns.size(), 1u);
    ASSERT_EQ(module.patterns[0].rows, 123);
    for (int row = 0; row < 123; ++row)
        EXPECT_EQ(module.patterns[0].cells[row].note, row == 2 ? 49 : 0) << "row " << row;
}

// A version number after 0x0104 is read in 0x0104's layout, as the peers
// read it, with a warning.
TEST(XmReader, ReadsLaterVersionsIn0104sLayout)
{
    XmFile file = three_instrument_song();
    // The module as read in its 0x0104 layout is the baseline for comparing the later version
    // numbers.
    const XmModule expected = read_ok(build_xm(file));
    for (const uint16_t version : {0x0105, 0x3000}) {
        file.version = version;
        const XmModule module = read_ok(build_xm(file));
        const std::string name = version == 0x0105 ? "0x0105" : "0x3000";
        EXPECT_EQ(module.warnings,
                  std::vector<std::string>{"XM version " + name + " is newer than 0x0104 and read in 0x0104's layout"});
        ASSERT_EQ(module.patterns.size(), expected.patterns.size());
        ASSERT_EQ(module.instruments.size(), expected.instruments.size());
        for (std::size_t i = 0; i < module.instruments.size(); ++i)
            for (std::size_t j = 0; j < module.instruments[i].samples.size(); ++j)
                EXPECT_EQ(module.instruments[i].samples[j].data, expected.instruments[i].samples[j].data) << name;
    }
}

// Versions 0x0102 and 0x0103 hold what 0x0104 does in another order: the
// instruments, the patterns (0x0102 with a one-byte row count), the sample data.
TEST(XmReader, ReadsTheOlderVersionsLayouts)
{
    XmFile file = three_instrument_song();
    // Pattern 1 has 256 rows with a cell on the last row. Its instrument 3 now has a fourth
    // sample, an 8-bit one of 7 frames.
    file.patterns[1] = xm_pattern(256, 2);
    xm_cell(file.patterns[1], 2, 255, 1) = {60, 3, 0x20, 0x0C, 0x10};
    file.instruments[2].samples.push_back({.data = ramp(7, 500), .sixteen_bit = false});
    const XmModule expected = read_ok(build_xm(file));
    for (const uint16_t version : {0x0102, 0x0103}) {
        file.version = version;
        const std::string name = version == 0x0102 ? "0x0102" : "0x0103";
        const std::vector<uint8_t> bytes = build_xm(file);
        const XmModule module = read_ok(bytes);
        EXPECT_EQ(module.warnings, std::vector<std::string>{"XM version " + name + " is read in its own layout: the "
                                                            "instruments before the patterns, the sample data after "
                                                            "them"});
        ASSERT_EQ(module.patterns.size(), 2u) << name;
        for (std::size_t p = 0; p < 2; ++p) {
            EXPECT_EQ(module.patterns[p].rows, expected.patterns[p].rows) << name;
            // memcmp compares the cells byte for byte, every field at once.
            EXPECT_EQ(std::memcmp(module.patterns[p].cells.data(), expected.patterns[p].cells.data(),
                                  expected.patterns[p].cells.size() * sizeof(PatternCell)),
                      0)
                << name << " pattern " << p;
        }
        ASSERT_EQ(module.instruments.size(), 3u) << name;
        for (std::size_t i = 0; i < 3; ++i) {
            ASSERT_EQ(module.instruments[i].samples.size(), expected.instruments[i].samples.size()) << name;
            for (std::size_t j = 0; j < module.instruments[i].samples.size(); ++j) {
                const XmSample& sample = module.instruments[i].samples[j];
                EXPECT_EQ(sample.data, expected.instruments[i].samples[j].data) << name << " " << i << "." << j;
                EXPECT_EQ(sample.loop_length, expected.instruments[i].samples[j].loop_length) << name;
            }
        }

        // Cut inside the last pattern: every sample's data is missing.
        const std::size_t sample_data_bytes = 3 * 20 + 7;
        const std::vector<uint8_t> cut(bytes.begin(), bytes.end() - std::ptrdiff_t(sample_data_bytes + 1));
        const XmModule cut_module = read_ok(cut);
        // The layout warning comes first, then the cut warning, which reports all 4 samples' data
        // as empty.
        ASSERT_EQ(cut_module.warnings.size(), 2u) << name;
        EXPECT_NE(cut_module.warnings[1].find("inside the cells of pattern 1"), std::string::npos) << name;
        EXPECT_NE(cut_module.warnings[1].find("; left empty: the rest of pattern 1, the data of 4 samples"),
                  std::string::npos)
            << cut_module.warnings[1];
        EXPECT_TRUE(cut_module.instruments[0].samples[0].data.empty());
    }
}

// Other writers store up to 32 samples an instrument; the 16 that most keys
// play are kept, of equals the first ones.
TEST(XmReader, KeepsTheSixteenSamplesMostKeysPlay)
{
    XmFileInstrument instrument;
    for (int j = 0; j < 20; ++j)
        instrument.samples.push_back({.name = "s" + std::to_string(j), .data = ramp(4, 100 * (j + 1))});
    // Sample 19 plays 10 keys, 0..16 five each, 17 one, 18 none.
    for (int key = 0; key < 96; ++key)
        instrument.keymap[key] = static_cast<uint8_t>(key < 10 ? 19 : key < 95 ? (key - 10) / 5 : 17);
    XmFile file;
    file.channels = 1;
    file.patterns = {xm_pattern(1, 1)};
    file.instruments = {XmFileInstrument{}, instrument};

    const XmModule module = read_ok(build_xm(file));
    EXPECT_EQ(module.warnings, std::vector<std::string>{"instrument 2 has 20 samples; the 16 that most keys play are "
                                                        "kept, and these notes fall silent: C#7 to B-7"});
    const XmInstrument& read = module.instruments[1];
    // Ties among the samples of five keys keep the lower indices: 0 to 14 are kept, and 19 becomes
    // index 15. Samples 15 to 18 are dropped.
    ASSERT_EQ(read.samples.size(), 16u);
    for (int j = 0; j < 15; ++j)
        EXPECT_EQ(read.samples[j].name, "s" + std::to_string(j));
    EXPECT_EQ(read.samples[15].name, "s19");
    EXPECT_EQ(read.samples[15].data, ramp(4, 2000));
    EXPECT_EQ(read.keymap[0], 15);
    EXPECT_EQ(read.keymap[10], 0);
    // Key 84 played sample (84 - 10) / 5 = 14, which keeps its index.
    EXPECT_EQ(read.keymap[84], 14);
    for (int key = 85; key < 96; ++key)
        EXPECT_EQ(read.keymap[key], 16) << key;  // names no sample

    // Dropping only samples no key plays silences nothing.
    for (int key = 0; key < 96; ++key)
        file.instruments[1].keymap[key] = static_cast<uint8_t>(key % 16);
    EXPECT_EQ(read_ok(build_xm(file)).warnings,
              std::vector<std::string>{"instrument 2 has 20 samples; the 16 that most keys play are kept, and no note "
                                       "falls silent"});
}

TEST(XmReader, OrderEntriesTheHeaderHasNoRoomForPlayPatternZero)
{
    XmFile file;
    file.channels = 1;
    file.orders = {1, 1, 1, 1, 1};
    // A 22-byte header holds 2 order entries. The song length of 5 asks for 3 more, which read as
    // pattern 0.
    file.header_size = 20 + 2;
    file.patterns = {xm_pattern(1, 1), xm_pattern(2, 1)};
    const XmModule module = read_ok(build_xm(file));
    EXPECT_EQ(module.orders, (std::vector<uint8_t>{1, 1, 0, 0, 0}));
    EXPECT_EQ(module.warnings, std::vector<std::string>{"song length 5 is longer than the 2 order entries the "
                                                        "header holds; the other 3 play pattern 0"});
}
