#include <gtest/gtest.h>

#include "tests/support/run_program.h"

namespace {

const char* const expected_banner =
    "Song name:     Marigaunt\n"
    "Composed by:   Tamsel of Nightloom in 2005 :)\n"
    "Approx time:   1.19\n"
    "Size in kb:    31.7\n"
    "\n"
    "Released for the exe-music-newschool-compo at Korvanta 2005\n"
    "This is just for the kicks ! \n"
    "Made using a PC with Orbisone beta 0.80a,C++ and a packer\n"
    "\n"
    "Thanks to Pendrak for some code\n"
    "\n"
    "Contact: tamsel@nightloom.example\n"
    "Visit us at: http://www.nightloom.example/\n"
    "\n"
    "Let's get loaded.....";

}  // namespace

TEST(Player, PrintsTheBannerAndEndsOnEscape)
{
    // Keys before the Escape are ignored; the Escape ends the program.
    const ProgramResult result = run_program(MARIGAUNT_PATH, {}, "ab\x1b");
    EXPECT_EQ(result.out, expected_banner);
    EXPECT_EQ(result.exit_status, 0);
}

TEST(Player, IgnoresItsArguments)
{
    const ProgramResult result = run_program(MARIGAUNT_PATH, {"--help", "x"}, "\x1b");
    EXPECT_EQ(result.out, expected_banner);
}
