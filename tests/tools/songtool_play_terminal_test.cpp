// songtool play on a real terminal multiplexer, read back as the user sees it:
// the row and time advance, space freezes and resumes them, the right arrow
// goes to the next order, q, Escape and the stop signals end the program with
// the terminal as it was, and the screen follows the terminal's size down to
// a tiny one.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <regex>

#include <signal.h>

#include "tests/support/temp_folder.h"
#include "tests/support/tmux_session.h"
#include "tests/support/xm_builder.h"

namespace {

using namespace std::chrono_literals;

const std::string song_image = SOURCE_DIR "/assets/song.img";

// The position line: "m:ss.s / m:ss.s  order N/M  pattern P  row R/L".
struct Shown {
    // Time played in tenths of a second: "1:23.3" gives (1 * 60 + 23) * 10 + 3 = 833.
    int tenths = 0;
    int order = 0;
    // The number after "row", or -1 when a narrow screen cuts the line before its digits.
    int row = 0;
    // The whole matching line, kept for failure messages.
    std::string line;
};

// Parses the first captured line, from the top, that matches the position pattern; nullopt when
// none does, as before the player has drawn anything.
std::optional<Shown> shown(const std::vector<std::string>& lines)
{
    // The tail " *r?o?w? ?(\d*)" still matches a line cut anywhere after the pattern number, such
    // as "pattern 0  r" on a 40-column pane.
    static const std::regex position(R"((\d+):(\d\d)\.(\d) / \S+  order (\d+)/\d+  pattern \d+ *r?o?w? ?(\d*))");
    for (const std::string& line : lines) {
        std::smatch match;
        if (!std::regex_search(line, match, position))
            continue;
        Shown s;
        s.tenths = (std::stoi(match[1]) * 60 + std::stoi(match[2])) * 10 + std::stoi(match[3]);
        s.order = std::stoi(match[4]);
        // An empty group becomes -1 rather than going to std::stoi, which throws on an empty
        // string.
        s.row = match[5].length() ? std::stoi(match[5]) : -1;
        s.line = line;
        return s;
    }
    return std::nullopt;
}

bool shows_position(const std::vector<std::string>& lines)
{
    return shown(lines).has_value();
}

// Yields an empty string when the file can't be opened. The status file only appears once the
// shell moves it into place, so callers poll until it is non-empty.
std::string read_text(const std::string& path)
{
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// songtool play FILE in a pane; the shell notes the terminal's modes before
// and after it and its exit status, then waits, so that the pane stays.
class PlayOnTerminal {
public:
    // The empty asound.conf is ALSA's configuration for the player, and the quit test expects it
    // to report that no audio device could be opened. folder_ is constructed before session_
    // because it is declared first, so writing into it here is already possible.
    PlayOnTerminal(const std::string& file, int width, int height)
        : session_(command(file), width, height, {"ALSA_CONFIG_PATH=" + folder_.write("asound.conf", {})})
    {
    }

    TmuxSession& session() { return session_; }
    std::string status() const { return read_text(folder_.file("status")); }
    std::string modes_before() const { return read_text(folder_.file("before")); }
    std::string modes_after() const { return read_text(folder_.file("after")); }

private:
    std::string command(const std::string& file) const
    {
        const std::string dir = folder_.path().string() + "/";
        // stty -g records the modes as a string before and after the player, so they can be
        // compared exactly. The status is written to status.part and then renamed, so a poller
        // never reads a half-written "status". The closing sleep keeps the pane alive for captures
        // after the player ends.
        return "stty -g >" + dir + "before; " + SONGTOOL_PATH + " play " + file + "; echo $? >" + dir +
               "status.part; stty -g >" + dir + "after; mv " + dir + "status.part " + dir + "status; sleep 60";
    }

    // Must stay declared above session_, because session_'s constructor arguments write into this
    // folder and name paths inside it.
    TempFolder folder_;
    TmuxSession session_;
};

TEST(SongtoolPlayOnTerminal, ShowsTheRowAndTimeAdvancingAndSpaceFreezesThem)
{
    PlayOnTerminal play(song_image, 80, 24);
    REQUIRE_TMUX(play.session());
    const TmuxSession& pane = play.session();
    ASSERT_TRUE(shows_position(pane.wait_for(shows_position, 10s))) << "no position shown";
    // Waits for at least 0.3 s on the clock, so the reference point comes from a song that is
    // already running.
    const auto start = shown(pane.wait_for([](const auto& lines) { return shown(lines) && shown(lines)->tenths >= 3; }, 5s));
    ASSERT_TRUE(start);
    sleep_for_ms(600);
    const auto later = shown(pane.capture());
    ASSERT_TRUE(later);
    EXPECT_GT(later->tenths, start->tenths) << later->line;
    EXPECT_GT(later->row, start->row) << later->line;
    // This capture must keep escape sequences, since the check below looks for the reverse-video
    // code that marks the current row.
    const std::vector<std::string> screen = pane.capture(true);
    EXPECT_TRUE(std::any_of(screen.begin(), screen.end(), [&](const std::string& line) {
        return line.find("\x1b[7m") != std::string::npos;
    })) << "a highlighted row";

    pane.send_keys({"Space"});
    const auto paused_screen = pane.wait_for([](const auto& lines) { return lines[0].starts_with("PAUSED"); }, 2s);
    ASSERT_TRUE(paused_screen[0].starts_with("PAUSED")) << paused_screen[0];
    // The 200 ms let a frame drawn just before the pause land before the reference capture is
    // taken.
    sleep_for_ms(200);
    const auto frozen = shown(pane.capture());
    sleep_for_ms(800);
    const auto still = shown(pane.capture());
    ASSERT_TRUE(frozen && still);
    EXPECT_EQ(still->line, frozen->line) << "time and row stand still while paused";

    pane.send_keys({"Space"});
    sleep_for_ms(800);
    const std::vector<std::string> resumed = pane.capture();
    EXPECT_TRUE(resumed[0].starts_with("playing")) << resumed[0];
    const auto after = shown(resumed);
    ASSERT_TRUE(after);
    EXPECT_GT(after->tenths, frozen->tenths) << after->line;
    // If the clock had run while paused, 0.8 s paused plus 0.8 s resumed would put it 16 tenths
    // past frozen. Playing on from where it stood gives about 8, within the bound of 12.
    EXPECT_LE(after->tenths, frozen->tenths + 12) << "it plays on from where it stood: " << after->line;
}

TEST(SongtoolPlayOnTerminal, RightArrowGoesToTheNextOrderAndQQuitsRestoringTheTerminal)
{
    PlayOnTerminal play(song_image, 100, 30);
    REQUIRE_TMUX(play.session());
    const TmuxSession& pane = play.session();
    const auto first = shown(pane.wait_for(shows_position, 10s));
    ASSERT_TRUE(first);
    ASSERT_EQ(first->order, 0) << first->line;
    pane.send_keys({"Right"});
    const auto next =
        shown(pane.wait_for([](const auto& lines) { return shown(lines) && shown(lines)->order == 1; }, 1s));
    ASSERT_TRUE(next);
    EXPECT_EQ(next->order, 1) << next->line;
    // Row below 16 shows the jump starts the new order near its top rather than carrying the old
    // row over.
    EXPECT_LT(next->row, 16) << "from the order's first rows: " << next->line;

    pane.send_keys({"q"});
    // Polls in 20 ms steps for up to one second, until the shell has written the exit status.
    const auto quit_by = std::chrono::steady_clock::now() + 1s;
    while (play.status().empty() && std::chrono::steady_clock::now() < quit_by)
        sleep_for_ms(20);
    EXPECT_EQ(play.status(), "0\n") << "ended within a second with status 0";
    EXPECT_FALSE(play.modes_before().empty());
    EXPECT_EQ(play.modes_after(), play.modes_before()) << "the terminal's modes put back";
    const std::vector<std::string> after = pane.capture();
    EXPECT_FALSE(shows_position(after)) << "the player's screen is gone";
    std::string text;
    // Lines are joined without separators, so a message wrapped across pane lines is still found.
    for (const std::string& line : after)
        text += line;
    EXPECT_NE(text.find("no audio device could be opened"), std::string::npos) << text;
}

TEST(SongtoolPlayOnTerminal, DrawsSomethingSensibleOnATinyTerminal)
{
    PlayOnTerminal play(song_image, 40, 10);
    REQUIRE_TMUX(play.session());
    const TmuxSession& pane = play.session();
    const std::vector<std::string> lines =
        pane.wait_for([](const auto& lines) { return shown(lines) && lines.size() >= 10 && !lines[5].empty(); }, 10s);
    ASSERT_TRUE(shows_position(lines));
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_TRUE(lines[0].starts_with("playing")) << lines[0];
    EXPECT_TRUE(lines[3].starts_with("    | channel 1")) << lines[3];
    EXPECT_TRUE(std::regex_search(lines[5], std::regex(R"(^ *\d+ \| )"))) << lines[5];
    for (const std::string& line : lines)
        EXPECT_LE(line.size(), 40u) << line;
}

// A module is converted on the spot; no image is written.
TEST(SongtoolPlayOnTerminal, PlaysAnXmModuleWithoutConvertingItFirst)
{
    const TempFolder dir;
    XmFile file;
    file.channels = 2;
    file.patterns = {xm_pattern(16, 2)};
    xm_cell(file.patterns[0], 2, 0, 0) = {49, 1, 0, 0, 0};
    xm_cell(file.patterns[0], 2, 4, 1) = {56, 1, 0, 0, 0};
    // One instrument holding 2000 samples of the constant value 8000; channel 0 plays it on row 0
    // and channel 1 on row 4.
    file.instruments = {xm_instrument_with(XmFileSample{.name = "tone", .data = std::vector<int16_t>(2000, 8000)})};
    const std::string module = dir.write("tune.xm", build_xm(file));
    PlayOnTerminal play(module, 80, 24);
    REQUIRE_TMUX(play.session());
    const std::vector<std::string> lines = play.session().wait_for(shows_position, 10s);
    ASSERT_TRUE(shows_position(lines)) << testing::PrintToString(lines);
    EXPECT_EQ(lines[0], "playing  " + module);
    EXPECT_TRUE(lines[1].starts_with("2 channels  speed 6  125 BPM")) << lines[1];
    EXPECT_NE(lines[1].find("alaw 1"), std::string::npos) << lines[1];
    // The folder listing only the module shows that play wrote no converted image beside it.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"tune.xm"});
}

// Every way out ends it as q does, with status 0 and the terminal put back:
// Escape, Ctrl-C (SIGINT, through the terminal), and SIGTERM and SIGHUP from
// outside.
TEST(SongtoolPlayOnTerminal, EveryWayOutEndsItCleanly)
{
    const struct {
        const char* way;
        const char* key;
        int signal;
    } ways[] = {{"Escape", "Escape", 0}, {"Ctrl-C", "C-c", 0}, {"SIGTERM", nullptr, SIGTERM}, {"SIGHUP", nullptr, SIGHUP}};
    for (const auto& way : ways) {
        // Each way gets a fresh session, so one ending cannot affect the next.
        PlayOnTerminal play(song_image, 80, 24);
        REQUIRE_TMUX(play.session());
        ASSERT_TRUE(shows_position(play.session().wait_for(shows_position, 10s))) << way.way;
        if (way.key) {
            play.session().send_keys({way.key});
        } else {
            // Looks up the player's process by name and signals it directly, bypassing the
            // terminal.
            const int process = play.session().program_process("songtool");
            ASSERT_GT(process, 0) << way.way;
            kill(process, way.signal);
        }
        const auto quit_by = std::chrono::steady_clock::now() + 1s;
        while (play.status().empty() && std::chrono::steady_clock::now() < quit_by)
            sleep_for_ms(20);
        EXPECT_EQ(play.status(), "0\n") << way.way;
        EXPECT_EQ(play.modes_after(), play.modes_before()) << way.way;
    }
}

// A terminal made larger gets a larger screen at once: more rows, more
// channels side by side.
TEST(SongtoolPlayOnTerminal, FollowsTheTerminalsSize)
{
    PlayOnTerminal play(song_image, 80, 24);
    REQUIRE_TMUX(play.session());
    const TmuxSession& pane = play.session();
    const std::vector<std::string> small = pane.wait_for(shows_position, 10s);
    ASSERT_TRUE(shows_position(small));
    ASSERT_EQ(small.size(), 24u);
    pane.resize(160, 40);
    const std::vector<std::string> large = pane.wait_for(
        [](const auto& lines) { return lines.size() == 40 && !lines[38].empty(); }, 2s);
    ASSERT_EQ(large.size(), 40u);
    EXPECT_FALSE(large[38].empty()) << "rows down to the new bottom";
    const auto widest = [](const std::vector<std::string>& lines) {
        std::size_t width = 0;
        for (const std::string& line : lines)
            width = std::max(width, line.size());
        return width;
    };
    // Wider than 100 columns can only come from the new 160-column width.
    EXPECT_GT(widest(large), 100u) << "channels across the new width";
    EXPECT_LE(widest(small), 80u);
}

}  // namespace
