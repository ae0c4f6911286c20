#include <gtest/gtest.h>

#include "platform/wave_out.h"
#include "tests/app/expected_banner.h"
#include "tests/support/alsa_configuration.h"
#include "tests/support/run_program.h"

// Without a sound device the player still runs, says so in one line on
// standard error and ends with a failure status.
TEST(Player, PrintsTheBannerAndEndsOnEscape)
{
    NoSoundDevice no_device;
    // Keys before the Escape are ignored; the Escape ends the program.
    const ProgramResult result = run_program(MARIGAUNT_PATH, {}, "ab\x1b");
    EXPECT_EQ(result.out, expected_banner);
    EXPECT_NE(result.err.find("marigaunt: no audio device could be opened"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
    EXPECT_EQ(result.exit_status, static_cast<int>(wave_no_device));
}

TEST(Player, IgnoresItsArguments)
{
    NoSoundDevice no_device;
    const ProgramResult result = run_program(MARIGAUNT_PATH, {"--help", "x"}, "\x1b");
    EXPECT_EQ(result.out, expected_banner);
}
