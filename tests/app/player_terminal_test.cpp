// The player at a console without a sound device: it keeps time on the silent
// clock and stops cleanly however it is asked to.
#include <gtest/gtest.h>

#include <csignal>

#include "platform/wave_out.h"
#include "tests/app/expected_banner.h"
#include "tests/support/no_sound_device.h"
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

}  // namespace
