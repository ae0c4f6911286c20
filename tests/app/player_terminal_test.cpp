// The player at a console without a sound card: it keeps time on the silent
// clock where ALSA has no device, plays on ALSA's null PCM where that is the
// device, and stops cleanly however it is asked to.
#include <gtest/gtest.h>

#include <csignal>

#include "platform/wave_out.h"
#include "tests/app/expected_banner.h"
#include "tests/support/alsa_configuration.h"
#include "tests/support/terminal_run.h"

namespace {

using namespace std::chrono_literals;

TEST(PlayerOnATerminal, StopsCleanlyOnEscapeCtrlCAndSignals)
{
    NoSoundDevice no_device;
    const std::pair<const char*, TerminalStop> stops[] = {
        {"Escape", {"\x1b", 0}},
        {"keys, then Escape", {"a b\x1b", 0}},
        {"Ctrl-C", {"\x03", 0}},
        {"SIGTERM", {"", SIGTERM}},
        {"SIGHUP", {"", SIGHUP}},
    };
    for (const auto& [name, stop] : stops) {
        const TerminalRun run = run_on_terminal(MARIGAUNT_PATH, 300ms, stop);
        EXPECT_TRUE(run.waited_for_keys) << name;
        EXPECT_EQ(run.out, expected_banner) << name;
        EXPECT_NE(run.err.find("marigaunt: no audio device could be opened"), std::string::npos) << name;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << name << ": " << run.err;
        // The status of closing a device that never opened; under the
        // sanitizers a leak or a fault would change it.
        EXPECT_EQ(run.exit_status, static_cast<int>(wave_no_device)) << name;
        EXPECT_TRUE(run.terminal_restored) << name;
    }
}

// As in containers and CI: ALSA's null PCM takes every write at once and never
// starts by itself, yet the player starts on it, plays and ends with 0.
TEST(PlayerOnATerminal, PlaysOnAlsasNullPcmAndStopsCleanly)
{
    NullSoundDevice null_device;
    const std::pair<const char*, TerminalStop> stops[] = {
        {"Escape", {"\x1b", 0}},
        {"SIGTERM", {"", SIGTERM}},
    };
    for (const auto& [name, stop] : stops) {
        const TerminalRun run = run_on_terminal(MARIGAUNT_PATH, 300ms, stop);
        EXPECT_TRUE(run.waited_for_keys) << name;
        EXPECT_EQ(run.out, expected_banner) << name;
        EXPECT_EQ(run.err, "") << name;
        EXPECT_EQ(run.exit_status, 0) << name;
        EXPECT_TRUE(run.terminal_restored) << name;
    }
}

}  // namespace
