/*
 * Checks how pattern cells are written in tracker notation, and what songtool info prints for an
 * image built with make_song and write_song_image. The info test looks for each expected line
 * anywhere in the output. It then checks that patterns are listed only with --patterns, and that
 * bad command lines or files give status 1.
 */
#include <gtest/gtest.h>

#include "tests/support/run_program.h"
#include "tests/support/song_builder.h"
#include "tests/support/temp_folder.h"
#include "tools/codecs/sample_codec.h"
#include "tools/report/tracker_notation.h"

TEST(TrackerNotation, WritesCellsAsTrackersShowThem)
{
    struct Case {
        PatternCell cell;
        const char* text;
    } cases[] = {
        {{0, 0, 0, 0, 0}, "... .. .. ..."},
        {{49, 1, 0x50, 0x0F, 0x06}, "C-4 01 40 F06"},
        {{1, 128, 0x10, 0x0E, 0xD3}, "C-0 80 00 ED3"},
        {{96, 0, 0x6A, 0, 0x37}, "B-7 .. -A 037"},
        {{97, 0, 0xF4, 33, 0x12}, "=== .. M4 X12"},
        {{14, 0, 0x55, 20, 0}, "C#1 .. .. K00"},
        {{0, 0, 0xC8, 35, 0xFF}, "... .. P8 ZFF"},
        {{99, 0, 0x05, 40, 0}, "??? .. .. ?00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cell_text(c.cell), c.text);
}

TEST(SongtoolInfo, ShowsEverySectionAndThePatterns)
{
    ImageSong song = make_song(2);
    song.orders = {0, 1, 0};
    song.restart_position = 1;
    song.initial_speed = 5;
    song.initial_bpm = 129;
    ImagePattern first;
    first.rows = 2;
    // Cells go row by row, then channel by channel: row 0 channel 0 plays C-4 with instrument 1
    // and volume 0x40, written 30; row 1 channel 1 holds a key off with effect 0x0D, written D00.
    first.cells = {{49, 1, 0x40, 0, 0}, {}, {}, {97, 0, 0, 0x0D, 0}};
    ImagePattern second;
    second.rows = 1;
    song.patterns = {first, second};
    // 100 A-law bytes decode to the 200 bytes that info reports.
    ImageSample sample = sample_of_bytes(std::vector<uint8_t>(100, 0xD5));
    sample.loop_start = 10;
    sample.loop_end = 90;
    // Type 2 is printed as ping-pong with the loop 10-90.
    sample.type = 2;
    sample.volume = 50;
    sample.finetune = -8;
    sample.relative_note = 3;
    sample.gain = 4;
    sample.crossfade_percent = 30;
    ImageInstrument instrument = instrument_with(sample);
    instrument.volume_envelope = {.points = {}, .count = 3, .sustain = 1, .loop_start = 0, .loop_end = 2, .type = 7};
    instrument.fadeout = 256;
    instrument.vibrato_depth = 2;
    instrument.vibrato_rate = 9;
    // The empty second instrument is printed as (empty) when compact_empty_instruments is set.
    song.instruments = {instrument, ImageInstrument{}};
    song.compact_empty_instruments = true;
    const TempFolder dir;
    const std::string path = dir.write("song.img", write_song_image(song));

    const ProgramResult result = run_program(SONGTOOL_PATH, {"info", path, "--patterns"}, "");
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const std::string size = std::to_string(read_bytes(path).size());
    const std::vector<std::string> expected_lines = {
             path + ": " + size + " bytes, 87 packed (13.5 %)\n",
             "header: 267 bytes, 2 channels, speed 5, 129 BPM, 3 orders, restart at order 1\n",
             "orders: 0 1 0\n",
             "      0     2             9\n",
             "      1     1             0\n",
             "         1        1    348  3 points, sustain 1, loop 0-2  off                             256  "
             "sine, depth 2, rate 9, sweep 0\n",
             "         2        0      6  (empty)\n",
             "1.0     0 alaw           111      200  ping-pong 10-90           50        -8         3      128     4  "
             "       30\n",
             "total: " + size + " bytes: header 267, 2 patterns 23, 2 instruments 354 (sample data 111, decoding to "
                                "200 bytes)\n",
             "pattern 0, 2 rows\n  0 | C-4 01 30 ... | ... .. .. ... |\n  1 | ... .. .. ... | === .. .. D00 |\n",
         };
    // Lines are searched for anywhere, so their order in the output is not checked.
    for (const std::string& line : expected_lines)
        EXPECT_NE(result.out.find(line), std::string::npos) << line << "\nin\n" << result.out;

    const ProgramResult plain = run_program(SONGTOOL_PATH, {"info", path}, "");
    EXPECT_EQ(plain.out.find("pattern 0, 2 rows"), std::string::npos);
    // A missing path and the unknown option --rows are each refused with status 1.
    EXPECT_EQ(run_program(SONGTOOL_PATH, {"info"}, "").exit_status, 1);
    EXPECT_EQ(run_program(SONGTOOL_PATH, {"info", path, "--rows"}, "").exit_status, 1);
    const ProgramResult broken = run_program(SONGTOOL_PATH, {"info", dir.write("bad.img", {1, 2, 3})}, "");
    EXPECT_EQ(broken.exit_status, 1);
    // A three-byte file is neither a module nor an image.
    EXPECT_EQ(broken.err, dir.file("bad.img") + ": not an XM module or a song image\n");
}
