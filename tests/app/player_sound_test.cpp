// The whole program through a real sound server: it opens the device and ends
// cleanly on Escape, and what the server hears is the offline render of the
// embedded song, bit for bit; so for a player songtool exe makes.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/expected_banner.h"
#include "tests/support/busy_processors.h"
#include "tests/support/embedded_render.h"
#include "tests/support/exe_program.h"
#include "tests/support/run_program.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/sound_server.h"
#include "tests/support/terminal_run.h"

namespace {

using namespace std::chrono_literals;

constexpr std::size_t rate = 44100;
constexpr auto play_time = 3s;
constexpr std::size_t play_frames = play_time.count() * rate;
// What the device and the server still held when the device was reset.
constexpr std::size_t dropped_at_reset = rate / 4;

using Stream = std::vector<int16_t>;  // interleaved stereo, left first

std::size_t frames_of(const Stream& stream)
{
    return stream.size() / 2;
}

bool silent(const Stream& stream, std::size_t frame)
{
    return stream[2 * frame] == 0 && stream[2 * frame + 1] == 0;
}

bool same_frame(const Stream& a, std::size_t frame_a, const Stream& b, std::size_t frame_b)
{
    return a[2 * frame_a] == b[2 * frame_b] && a[2 * frame_a + 1] == b[2 * frame_b + 1];
}

std::size_t first_sound(const Stream& stream)
{
    std::size_t frame = 0;
    while (frame < frames_of(stream) && silent(stream, frame))
        ++frame;
    return frame;
}

TEST(PlayerThroughSoundServer, OpensTheSoundDeviceAndEndsCleanlyOnEscape)
{
    SoundServer server;
    REQUIRE_SOUND_SERVER(server);
    ScopedEnvironment client(server.environment());
    const ProgramResult result = run_program(MARIGAUNT_PATH, {}, "\x1b");
    EXPECT_EQ(result.out, expected_banner);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_status, 0);
}

TEST(PlayerThroughSoundServer, SaysOnceWhenTheSystemAllowsNoRealTimeScheduling)
{
    SoundServer server;
    REQUIRE_SOUND_SERVER(server);
    ScopedEnvironment client(server.environment());
    // No real-time priority allowed by the limits, nor by the right to ignore them.
    const ProgramResult result = run_program(
        "/usr/bin/prlimit",
        {"--rtprio=0", "/usr/bin/setpriv", "--bounding-set=-sys_nice", "--inh-caps=-sys_nice", MARIGAUNT_PATH}, "\x1b");
    EXPECT_EQ(result.out, expected_banner);
    EXPECT_EQ(result.err, "marigaunt: the system allows no real-time scheduling, so the sound may break up while the "
                          "processors are busy\n");
    EXPECT_EQ(result.exit_status, 0);
}

// Plays a player's song through the server for a while, ends it with Escape
// and compares what the server heard with the offline render of `image`.
void expect_song_heard_bit_for_bit(SoundServer& server, const std::string& program = MARIGAUNT_PATH,
                                   const std::string& banner = expected_banner,
                                   const std::vector<uint8_t>& image = embedded_image())
{
    TerminalRun run;
    {
        ScopedEnvironment client(server.environment());
        run = run_on_terminal(program, play_time, {"\x1b", 0});
    }
    EXPECT_TRUE(run.waited_for_keys);
    EXPECT_EQ(run.out, banner);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_TRUE(run.terminal_restored);
    server.stop();

    const Stream recording = server.recording();
    const std::size_t recorded = frames_of(recording);
    // The recording starts before the player; both start with the song's
    // first sound, whose place in the stream the render tells.
    const Stream rendered = render_song_image(image, 2 * recorded);
    const std::size_t song_start = first_sound(rendered);
    const std::size_t heard_start = first_sound(recording);
    if (heard_start == recorded) {
        EXPECT_GE(song_start, play_frames) << "nothing was heard";
        return;
    }
    ASSERT_LT(song_start, recorded) << "sound where the song has none";
    const auto stream_frame = [&](std::size_t recording_frame) { return recording_frame - heard_start + song_start; };

    std::size_t mismatch = heard_start;
    while (mismatch < recorded && same_frame(recording, mismatch, rendered, stream_frame(mismatch)))
        ++mismatch;
    std::size_t heard_end = recorded;
    while (heard_end > heard_start && silent(recording, heard_end - 1))
        --heard_end;
    // Until Escape the stream is heard without a gap. Then the device goes on
    // looping the ring, which stops changing, until it is closed; its reset
    // drops what the device still held. So after the first difference only
    // silence or the ring's frozen content may be heard, and not for long.
    EXPECT_GE(stream_frame(mismatch), play_frames - dropped_at_reset)
        << "the stream broke off after " << stream_frame(mismatch) << " frames";
    const std::size_t ring_and_device = rate * 160 / 1000;
    EXPECT_LE(heard_end, mismatch + ring_and_device)
        << "heard until frame " << heard_end << ", the stream only until " << mismatch;
    const std::size_t ring = 6 * 884;
    std::size_t foreign = 0;
    for (std::size_t frame = mismatch; frame < heard_end; ++frame) {
        bool from_ring = silent(recording, frame);
        for (std::size_t passes = 1; !from_ring && passes * ring <= stream_frame(frame); ++passes)
            from_ring = same_frame(recording, frame, rendered, stream_frame(frame) - passes * ring);
        foreign += !from_ring;
    }
    EXPECT_EQ(foreign, 0u) << "frames after the stream that the ring never held";
}

TEST(PlayerThroughSoundServer, PlaysTheSongBitForBitUntilEscape)
{
    SoundServer server;
    REQUIRE_SOUND_SERVER(server);
    expect_song_heard_bit_for_bit(server);
}

// The Linux player songtool exe makes of a module from the wild.
TEST(PlayerThroughSoundServer, APlayerSongtoolExeMadePlaysItsModuleBitForBit)
{
    if (!std::filesystem::exists(ri_li_module))
        GTEST_SKIP() << ri_li_module << " is missing (Debian's ri-li-data, which scripts/install-deps test installs)";
    SoundServer server;
    REQUIRE_SOUND_SERVER(server);
    const TempFolder folder;
    const ExeProgram program = make_exe_program(folder, ri_li_module, "jeu1", {}, {"--linux"});
    ASSERT_EQ(program.made.exit_status, 0) << program.made.err;
    expect_song_heard_bit_for_bit(server, program.path, program.banner, program.image);
}

// Busy processes on every processor, twice over: the player's render thread
// and the server's client thread at normal priority still get the processor
// in time, since they sleep nearly all the time; what cannot wait is the
// server's own thread, which a desktop runs under real-time scheduling.
// On a virtual machine whose host takes the processors away for a while
// (steal time: seen here for 100 ms at a time with every processor busy),
// nothing inside the machine can keep the sound going; a run that fails
// while the host took that long is run again.
TEST(PlayerThroughSoundServer, PlaysTheSongBitForBitWhileEveryProcessorIsBusy)
{
    constexpr int runs = 3;
    constexpr long disturbing_steal_ms = 50;
    std::string stolen;
    for (int run = 0; run < runs; ++run) {
        SoundServer server;
        REQUIRE_SOUND_SERVER(server);
        if (!server.real_time())
            GTEST_SKIP() << "the sound server could not get real-time scheduling here (it needs the right to it, "
                            "which a desktop's sound server has), so under load it drops sound whatever the player does";
        testing::TestPartResultArray faults;
        const long stolen_before = stolen_milliseconds();
        {
            const testing::ScopedFakeTestPartResultReporter capture(
                testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &faults);
            const BusyProcessors busy(2 * sysconf(_SC_NPROCESSORS_ONLN));
            expect_song_heard_bit_for_bit(server);
        }
        const long stolen_ms = stolen_milliseconds() - stolen_before;
        if (faults.size() == 0)
            return;
        if (stolen_ms < disturbing_steal_ms) {
            for (int i = 0; i < faults.size(); ++i) {
                const testing::TestPartResult& fault = faults.GetTestPartResult(i);
                ADD_FAILURE_AT(fault.file_name() ? fault.file_name() : __FILE__, fault.line_number())
                    << fault.message();
            }
            return;
        }
        stolen += (stolen.empty() ? "" : ", ") + std::to_string(stolen_ms) + " ms";
    }
    GTEST_SKIP() << "in each of " << runs << " runs the sound broke off while the virtual machine's host took its "
                 << "processors away (steal time " << stolen << "), which no program inside it can make up for";
}

}  // namespace
