// songtool play's parts that need no terminal: its keys, its meters, the
// screen it draws, and the files it refuses.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/run_program.h"
#include "tests/support/song_builder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/xm_builder.h"
#include "tools/play/level_meter.h"
#include "tools/play/play_screen.h"
#include "tools/play/player_keys.h"

namespace {

using Action = PlayerAction;

// Bytes arrive as the terminal sends them. Both the CSI and SS3 forms of the arrows, and the
// modified "1;2C" form, move orders. A lone Escape, or Escape followed by an unknown byte, quits.
// Up arrow, Page Up and plain "x1" give no action. Actions come out in input order.
TEST(PlayerKeys, TurnsTheTerminalsBytesIntoActions)
{
    struct Case {
        std::string bytes;
        std::vector<Action> actions;
    };
    const Case cases[] = {
        {" ", {Action::toggle_pause}},
        {"\x1b[C\x1b[D", {Action::next_order, Action::previous_order}},
        {"\x1bOC\x1bOD", {Action::next_order, Action::previous_order}},
        {"\x1b[1;2C", {Action::next_order}},
        {"+=-_", {Action::louder, Action::louder, Action::quieter, Action::quieter}},
        {"[]\t", {Action::scroll_left, Action::scroll_right, Action::scroll_right}},
        {"q", {Action::quit}},
        {"Q", {Action::quit}},
        {"\x1b", {Action::quit}},
        {"\x1bx", {Action::quit}},
        {"\x1b[A\x1b[5~x1", {}},
        {" \x1b[C ", {Action::toggle_pause, Action::next_order, Action::toggle_pause}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(player_actions(c.bytes), c.actions) << testing::PrintToString(c.bytes);
}

TEST(LevelMeter, ShowsFortyEightDecibelsBelowFullScale)
{
    // Sample levels and their bars 10 cells wide: 1 lights one cell, 16 five, 64 seven, and 255
    // all ten. A width of 0 gives an empty bar.
    const std::pair<uint8_t, std::string> cases[] = {
        {0, ".........."}, {1, "#........."}, {16, "#####....."}, {64, "#######..."}, {255, "##########"},
    };
    for (const auto& [level, bar] : cases)
        EXPECT_EQ(level_bar(level, 10), bar) << int(level);
    EXPECT_EQ(level_bar(255, 0), "");
}

// Eight channels of a 64-row pattern whose channel c holds note c + 1 on row c.
class PlayScreen : public testing::Test {
protected:
    // Channel c gets note 49 + c on row c. Two orders both name pattern 0, so order 1 shows "order
    // 1/2  pattern 0". An elapsed 83 250 ms is drawn as "1:23.3", and channel 0's full level fills
    // its 13-cell meter.
    PlayScreen()
    {
        song = make_song(8);
        std::vector<PlacedCell> cells;
        for (int c = 0; c < 8; ++c)
            cells.push_back({c, c, {uint8_t(49 + c), 1, 0, 0, 0}});
        song.patterns.push_back(pattern_with(64, 8, cells));
        song.orders = {0, 0};
        view.song = &song;
        view.file = "tune.img";
        view.codecs = "alaw 1";
        view.pass_time = "0:15.4";
        view.elapsed_ms = 83'250;
        view.order = 1;
        view.row = 5;
        view.levels.channel[0] = 255;
        view.levels.speed = 6;
        view.levels.bpm = 125;
        view.levels.global_volume = 64;
    }

    ImageSong song;
    PlayView view;
};

TEST_F(PlayScreen, FillsAnEightyByTwentyFourTerminal)
{
    const ScreenText screen = draw_screen(view, 80, 24);
    ASSERT_EQ(screen.lines.size(), 24u);
    EXPECT_EQ(screen.lines[0], "playing  tune.img");
    EXPECT_EQ(screen.lines[1], "8 channels  speed 6  125 BPM  volume 64  alaw 1");
    EXPECT_EQ(screen.lines[2], "1:23.3 / 0:15.4  order 1/2  pattern 0  row 5/64");
    EXPECT_EQ(screen.lines[3].substr(0, 21), "    | channel 1     |");
    // 80 columns fit four channels (see channels_fitting below), so the other four are marked to
    // the right.
    EXPECT_EQ(screen.lines[3].back(), '>') << "more channels to the right";
    EXPECT_EQ(screen.lines[4].substr(0, 21), "    | ############# |");
    ASSERT_GE(screen.highlighted, 0);
    EXPECT_EQ(screen.lines[screen.highlighted].substr(0, 5), "  5 |");
    // Two lines above row 5 is row 3, where channel index 3 holds note 52 ("D#4"). Its column
    // starts at 5 + 3 * 16 = 53: a 5-column row label, then 16 columns per channel.
    EXPECT_EQ(screen.lines[screen.highlighted - 2].substr(53, 16), " D#4 01 .. ... |") << "channel 4, row 3";
    EXPECT_EQ(screen.lines[screen.highlighted - 1].substr(0, 5), "  4 |");
    // The last line is always the key help.
    EXPECT_EQ(screen.lines.back(), player_keys_help);
    for (const std::string& line : screen.lines)
        EXPECT_LE(line.size(), 80u) << line;
}

TEST_F(PlayScreen, ScrollsToTheChannelsThatDoNotFit)
{
    view.first_channel = 4;
    const ScreenText screen = draw_screen(view, 80, 24);
    // Starting from channel index 4, the "<" marks channels hidden to the left.
    EXPECT_EQ(screen.lines[3].substr(0, 21), "<   | channel 5     |");
    EXPECT_EQ(screen.lines[screen.highlighted - 2].find("D#4"), std::string::npos) << "channel 4 is left of the screen";
    // Row 4 now shows channel index 4 first, with note 53 ("E-4").
    EXPECT_EQ(screen.lines[screen.highlighted - 1].substr(0, 21), "  4 | E-4 01 .. ... |");
    EXPECT_EQ(channels_fitting(80), 4);
    // At least one channel is shown even when the width holds none.
    EXPECT_EQ(channels_fitting(10), 1);
}

TEST_F(PlayScreen, ShrinksToATinyTerminal)
{
    const ScreenText small = draw_screen(view, 40, 10);
    ASSERT_EQ(small.lines.size(), 10u);
    // The position line is cut at the 40-column width, mid-word.
    EXPECT_EQ(small.lines[2], "1:23.3 / 0:15.4  order 1/2  pattern 0  r");
    EXPECT_EQ(small.lines[small.highlighted].substr(0, 21), "  5 | ... .. .. ... |");
    const ScreenText tiny = draw_screen(view, 20, 4);
    // Four lines leave room only for the three header lines, so no rows are drawn and no line is
    // highlighted (-1).
    EXPECT_EQ(tiny.lines.size(), 3u) << "the header alone";
    EXPECT_EQ(tiny.highlighted, -1);
}

TEST_F(PlayScreen, FrameOverwritesWithoutClearingFirst)
{
    view.paused = true;
    const ScreenText screen = draw_screen(view, 80, 24);
    EXPECT_EQ(screen.lines[0], "PAUSED   tune.img");
    const std::string frame = terminal_frame(screen, 80);
    // The frame homes the cursor and never clears the screen, so each line overwrites the last
    // frame in place; 24 lines are joined by 23 newlines.
    EXPECT_EQ(frame.substr(0, 3), "\x1b[H");
    EXPECT_EQ(frame.find("\x1b[2J"), std::string::npos);
    EXPECT_EQ(std::count(frame.begin(), frame.end(), '\n'), 23);
    const std::size_t highlight = frame.find("\x1b[7m");
    ASSERT_NE(highlight, std::string::npos);
    EXPECT_EQ(frame.substr(highlight + 4, 5), "  5 |");
    // The row is padded so that all 80 columns between the reverse-video and reset codes are
    // highlighted.
    EXPECT_EQ(frame.find("\x1b[0m", highlight) - highlight - 4, 80u) << "the whole width highlighted";
    EXPECT_EQ(status_line(view), "1:23.3 / 0:15.4  order 1  row 5  paused");
}

// A file play cannot play gets the line convert (for a module) or render
// (for an image) gives it, and nothing plays.
TEST(SongtoolPlay, RefusesWhatConvertAndRenderRefuseWithTheirLines)
{
    const TempFolder dir;
    XmFile file;
    file.patterns = {xm_pattern(4, 4)};
    std::vector<uint8_t> module = build_xm(file);
    // Cutting the module to 70 bytes and zeroing byte 6 of the image make convert and render
    // refuse them.
    module.resize(70);
    const std::string cut_module = dir.write("cut.xm", module);
    std::vector<uint8_t> image = write_song_image(make_song(1));
    image[6] = 0;
    const std::string bad_image = dir.write("bad.img", image);
    struct Case {
        std::string file;
        std::vector<std::string> other;  // the command whose line is the same
    };
    for (const Case& c : {Case{cut_module, {"convert", cut_module, "-o", dir.file("out.img")}},
                          Case{bad_image, {"render", bad_image, "-o", dir.file("out.wav")}}}) {
        const ProgramResult played = run_program(SONGTOOL_PATH, {"play", c.file}, "");
        const ProgramResult other = run_program(SONGTOOL_PATH, c.other, "");
        EXPECT_EQ(played.exit_status, 1) << c.file;
        EXPECT_EQ(played.out, "");
        EXPECT_NE(other.err, "");
        // play's error must match the other command's byte for byte, so both go through the same
        // loading and messages.
        EXPECT_EQ(played.err, other.err) << c.file;
        EXPECT_EQ(std::count(played.err.begin(), played.err.end(), '\n'), 1) << played.err;
    }
    const ProgramResult no_file = run_program(SONGTOOL_PATH, {"play"}, "");
    EXPECT_EQ(no_file.err, "songtool play: expected FILE (see songtool play --help)\n");
    const ProgramResult codec = run_program(SONGTOOL_PATH, {"play", cut_module, "--codec", "mp3"}, "");
    EXPECT_EQ(codec.err, "songtool play: unknown codec 'mp3' (alaw, mulaw, msadpcm, ima, gsm) (see songtool play --help)\n");
}

}  // namespace
