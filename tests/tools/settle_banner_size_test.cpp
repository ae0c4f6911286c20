// scripts/settle-banner-size: the banner of a program built from a module
// states the program's own size, however the banner's own length moves it.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"

namespace {

std::vector<uint8_t> bytes_of(const std::string& text)
{
    return {text.begin(), text.end()};
}

std::string text_of(const std::vector<uint8_t>& bytes)
{
    return {bytes.begin(), bytes.end()};
}

}  // namespace

// The "program" here is the banner padded by 2000 bytes: a longer size line
// makes a larger program, which the line must then state.
TEST(SettleBannerSize, RewritesTheSizeLineUntilItStatesTheProgramsSize)
{
    const TempFolder folder;
    const std::string banner = folder.write("banner.txt", bytes_of("Song name:     x\nSize in kb:    0.1\nCodecs:   A-law\n"));
    const std::string program = folder.file("program");
    const std::string build = "cp " + banner + " " + program + " && head -c 2000 /dev/zero >> " + program;
    const ProgramResult run =
        run_program(SOURCE_DIR "/scripts/settle-banner-size", {banner, program, "sh", "-c", build}, "");
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const std::string settled = text_of(read_bytes(banner));
    EXPECT_EQ(settled, "Song name:     x\nSize in kb:    2.0\nCodecs:   A-law\n");
    EXPECT_EQ(read_bytes(program).size(), 2000 + settled.size());

    // A banner of the user's own is left as it is: the program is built once.
    const std::string own = folder.write("own.txt", bytes_of("Size in kb:    9.9\n"));
    EXPECT_EQ(run_program(SOURCE_DIR "/scripts/settle-banner-size", {"", program, "sh", "-c", "true"}, "").exit_status,
              0);
    EXPECT_EQ(text_of(read_bytes(own)), "Size in kb:    9.9\n");
}
