#include <gtest/gtest.h>

#include "tests/support/run_program.h"
#include "tests/support/song_builder.h"
#include "tests/support/temp_folder.h"

TEST(SongtoolValidate, AcceptsTheEmbeddedImage)
{
    const ProgramResult result = run_program(SONGTOOL_PATH, {"validate", SOURCE_DIR "/assets/song.img"}, "");
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_NE(result.out.find("valid song image"), std::string::npos);
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1);
}

TEST(SongtoolValidate, RefusesABrokenImageWithItsOffset)
{
    ImageSong song = make_song(1);
    std::vector<uint8_t> image = write_song_image(song);
    image[10] = 0;
    const TempFolder dir;
    const std::string path = dir.write("broken.img", image);
    const ProgramResult result = run_program(SONGTOOL_PATH, {"validate", path}, "");
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err, path + ": offset 10: initial tempo is 0 BPM\n");
    EXPECT_EQ(result.out, "");
}

TEST(SongtoolValidate, MissingFileAndBadUsage)
{
    const ProgramResult missing = run_program(SONGTOOL_PATH, {"validate", "/nonexistent/song.img"}, "");
    EXPECT_EQ(missing.exit_status, 1);
    EXPECT_EQ(missing.err, "/nonexistent/song.img: No such file or directory\n");

    const ProgramResult directory = run_program(SONGTOOL_PATH, {"validate", "/"}, "");
    EXPECT_EQ(directory.exit_status, 1);
    EXPECT_EQ(directory.err.rfind("/: ", 0), 0u) << directory.err;

    EXPECT_EQ(run_program(SONGTOOL_PATH, {"validate"}, "").exit_status, 1);
    EXPECT_EQ(run_program(SONGTOOL_PATH, {"frobnicate"}, "").exit_status, 1);
    const ProgramResult help = run_program(SONGTOOL_PATH, {"--help"}, "");
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_NE(help.out.find("validate"), std::string::npos);
}
