// marigaunt.exe, the 64-bit Windows build and the 32-bit one that make windows
// ships, and the players songtool exe makes, under Wine as a user runs it: in a console window on a (virtual) X
// display, playing into the private sound server through Wine's PulseAudio
// driver, until Escape is pressed on its window.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/expected_banner.h"
#include "tests/support/embedded_render.h"
#include "tests/support/exe_program.h"
#include "tests/support/sound_server.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wine.h"
#include "tests/support/xm_builder.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Stream = std::vector<int16_t>;  // interleaved stereo, left first

constexpr std::size_t rate = 44100;
constexpr std::size_t compared_frames = 6 * rate;

// A program in the background, in a process group of its own, which goes
// with the object unless it has ended: asked to end first, so that it can
// clean up after itself (Xvfb removes its lock file), then killed.
class Background {
public:
    explicit Background(const std::vector<std::string>& args)
    {
        pid_ = fork();
        if (pid_ == 0) {
            setpgid(0, 0);
            std::vector<char*> argv;
            for (const std::string& arg : args)
                argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
    }
    ~Background()
    {
        if (pid_ > 0) {
            kill(-pid_, SIGTERM);
            if (wait(2s) < 0 && pid_ > 0) {
                kill(-pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
            }
        }
    }
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    // The exit status once the program ends within `limit`; -1 otherwise.
    int wait(std::chrono::milliseconds limit)
    {
        const auto end = Clock::now() + limit;
        while (pid_ > 0 && Clock::now() < end) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
};

std::string first_line(const std::string& text)
{
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    return line;
}

std::size_t first_sound(const Stream& stream, std::size_t from = 0)
{
    std::size_t frame = from;
    while (2 * frame + 1 < stream.size() && stream[2 * frame] == 0 && stream[2 * frame + 1] == 0)
        ++frame;
    return frame;
}

// Plays `program` of the build in a console window through the private sound
// server until enough is heard, presses Escape on the window, and compares
// what it printed and what the server heard with `banner` and `rendered`.
// `shown` false, with nothing checked, when Wine showed no console window to
// press Escape on (it now and then runs the console without one).
void expect_played_under_wine(const WindowsBuild& build, const std::string& program, const std::string& banner,
                              const Stream& rendered, bool& shown)
{
    shown = true;
    // Whatever happens, the prefix's Windows processes end with the run: a
    // console left waiting (its window never came up, so no Escape reached
    // it) would hold the test's output open and keep ctest waiting for ever.
    struct EndWineProcesses {
        const WindowsBuild& build;
        ~EndWineProcesses()
        {
            ScopedEnvironment wine_settings(wine_environment(build));
            run_program("/usr/bin/wineserver", {"-k"}, "");
        }
    } end_wine_processes{build};
    SoundServer server;
    REQUIRE_SOUND_SERVER(server);
    ensure_wine_prefix(build);
    TempFolder folder;

    // A virtual display of the test's own, on a number no other X server holds.
    int display = 100 + getpid() % 800;
    while (std::filesystem::exists("/tmp/.X" + std::to_string(display) + "-lock"))
        ++display;
    const std::string display_name = ":" + std::to_string(display);
    Background x_server({"Xvfb", display_name, "-screen", "0", "640x480x24", "-nolisten", "tcp"});
    const std::string x_socket = "/tmp/.X11-unix/X" + std::to_string(display);
    for (int i = 0; i < 200 && !std::filesystem::exists(x_socket); ++i)
        std::this_thread::sleep_for(50ms);
    if (!std::filesystem::exists(x_socket)) {
        ADD_FAILURE() << "Xvfb did not start on " << display_name;
        return;
    }

    Environment settings = server.environment();
    settings.emplace_back("DISPLAY", display_name);
    for (const auto& setting : wine_environment(build))
        settings.push_back(setting);
    ScopedEnvironment client(settings);

    // cmd redirects the banner into a file and passes the player's exit
    // status on through the console.
    const std::string banner_file = folder.file("banner.txt");
    const std::size_t recorded_at_start = server.recording().size() / 2;
    const auto started = Clock::now();
    Background player({wine_path, "wineconsole", "cmd", "/c",
                       "Z:" + program + " > Z:" + banner_file});

    // Play until the stream holds enough sound to compare, then press Escape
    // on the console window, long enough for a key-state poll to see it.
    Stream heard;
    std::size_t heard_start = 0;
    while (Clock::now() - started < 60s) {
        heard = server.recording();
        heard_start = first_sound(heard, recorded_at_start);
        if (2 * (heard_start + compared_frames + rate / 2) <= heard.size())
            break;
        std::this_thread::sleep_for(250ms);
    }
    if (2 * (heard_start + compared_frames) > heard.size()) {
        ADD_FAILURE() << "too little sound within 60 s";
        return;
    }
    const double startup_seconds = static_cast<double>(heard_start - recorded_at_start) / rate;
    testing::Test::RecordProperty("startup_ms", static_cast<int>(startup_seconds * 1000));
    std::printf("%s: from start under Wine to the first block heard: %.2f s\n", build.name, startup_seconds);

    // The console's window is titled after the program it runs.
    // A console window that Wine has only just started may not carry its
    // title yet: looked for again for a while.
    ProgramResult window;
    std::string window_id;
    for (int attempt = 0; attempt < 40 && window_id.empty(); ++attempt) {
        if (attempt)
            std::this_thread::sleep_for(250ms);
        window = run_program("/usr/bin/xdotool", {"search", "--name", "cmd\\.exe$"}, "");
        window_id = first_line(window.out);
    }
    if (window_id.empty()) {
        std::printf("%s: Wine showed no console window for %s\n", build.name, program.c_str());
        shown = false;
        return;
    }
    run_program("/usr/bin/xdotool",
                {"windowfocus", window_id, "keydown", "Escape", "sleep", "0.2", "keyup", "Escape"}, "");
    EXPECT_EQ(player.wait(30s), 0) << "the exit status of closing the sound device";

    std::ifstream printed_file(banner_file, std::ios::binary);
    const std::string printed((std::istreambuf_iterator<char>(printed_file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(printed, windows_text(banner));

    // The stream as heard from the song's first sound, against the offline
    // render of the Linux build, which the Windows build's equals. Wine's
    // path to the sound server can fall behind on a busy machine and fill
    // the gap with silence: such gaps are skipped and counted, every frame
    // of the song must still come, in order and unchanged.
    const std::size_t song_start = first_sound(rendered);
    const std::size_t heard_frames = heard.size() / 2;
    std::size_t at = heard_start;
    std::size_t same = 0;
    std::size_t gap_frames = 0;
    int gaps = 0;
    while (same < compared_frames && at < heard_frames) {
        const std::size_t frame = song_start + same;
        if (heard[2 * at] == rendered[2 * frame] && heard[2 * at + 1] == rendered[2 * frame + 1]) {
            ++same;
        } else if (heard[2 * at] == 0 && heard[2 * at + 1] == 0) {
            gaps += gap_frames == 0 || heard[2 * at - 2] != 0 || heard[2 * at - 1] != 0;
            ++gap_frames;
        } else {
            break;
        }
        ++at;
    }
    std::printf("%s, %s: %.2f s recorded from the first sound, %zu frames compared; silence inserted by Wine's sound "
                "path: %d gaps, %zu frames\n",
                build.name, std::filesystem::path(program).filename().c_str(),
                static_cast<double>(heard_frames - heard_start) / rate, same, gaps, gap_frames);
    EXPECT_EQ(same, compared_frames) << "the stream differs after " << same << " frames";
    EXPECT_LT(gap_frames, rate / 10) << "Wine's sound path fell behind for more than 100 ms in all";
}

// Plays the program under Wine as expect_played_under_wine does, again where
// Wine showed no console window, up to three times.
void expect_played_under_wine_once_shown(const WindowsBuild& build, const std::string& program,
                                         const std::string& banner, const Stream& rendered)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        bool shown = false;
        expect_played_under_wine(build, program, banner, rendered, shown);
        if (shown || testing::Test::HasFatalFailure())
            return;
    }
    ADD_FAILURE() << "Wine showed no console window for " << program << " in three runs";
}

class WindowsPlayerUnderWine : public testing::TestWithParam<WindowsBuild> {};

TEST_P(WindowsPlayerUnderWine, PlaysBitForBitPrintsItsBannerAndEndsOnEscape)
{
    const WindowsBuild& build = GetParam();
    const std::string reason = why_not_run(build);
    if (!reason.empty())
        GTEST_SKIP() << reason;
    expect_played_under_wine_once_shown(build, build.player, expected_banner,
                                        render_embedded_song(compared_frames + rate));
}

INSTANTIATE_TEST_SUITE_P(Builds, WindowsPlayerUnderWine, testing::ValuesIn(windows_builds),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// Players songtool exe makes from the 32-bit stub, of a module built in code
// and of one from the wild, as a user runs them.
TEST(SongtoolExeUnderWine, PlayersOfModulesPlayBitForBitPrintTheirBannersAndEndOnEscape)
{
    const WindowsBuild& build = windows_builds[1];
    const std::string reason = why_not_run(build);
    if (!reason.empty())
        GTEST_SKIP() << "songtool exe writes 32-bit programs, and " << reason;
    if (!std::filesystem::exists(WINDOWS_STUB))
        GTEST_SKIP() << "the Windows stub was not built (make windows builds it)";
    if (!std::filesystem::exists(ri_li_module))
        GTEST_SKIP() << ri_li_module << " is missing (Debian's ri-li-data, which scripts/install-deps test installs)";
    const TempFolder folder;
    XmFile file;
    file.name = "Wine Test";
    file.channels = 2;
    file.patterns = {xm_pattern(16, 2)};
    xm_cell(file.patterns[0], 2, 0, 0) = {49, 1, 0, 0, 0};
    xm_cell(file.patterns[0], 2, 8, 1) = {61, 1, 0, 0, 0};
    std::vector<int16_t> tone(4000);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<int16_t>((i % 60 < 30 ? 7000 : -7000) + int(i % 30) * 60);
    file.instruments = {xm_instrument_with({.name = "tone", .data = tone, .loop_start = 1000, .loop_length = 3000,
                                            .loop_bits = 1})};
    const std::string built = folder.write("built.xm", build_xm(file));

    for (const std::string& module : {built, std::string(ri_li_module)}) {
        SCOPED_TRACE(module);
        const std::string name = std::filesystem::path(module).stem().string() + ".exe";
        const ExeProgram program = make_exe_program(folder, module, name, {}, {"--stub", WINDOWS_STUB});
        ASSERT_EQ(program.made.exit_status, 0) << program.made.err;
        expect_played_under_wine_once_shown(build, program.path, program.banner,
                                 render_song_image(program.image, compared_frames + rate));
    }
}
