// songtool when the system refuses the memory for a song: one line naming the
// file, status 1 and no output file. The commands run in this process, where
// the memory can be made to run out.
#include <gtest/gtest.h>

#include <cstdint>

#include "song/memory.h"
#include "tests/support/song_builder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/xm_builder.h"
#include "tools/songtool/commands.h"

TEST(SongtoolMemory, RefusedMemoryIsOneLineNamingTheFile)
{
    const TempFolder dir;
    ImageSong song = make_song(1);
    song.orders = {0};
    song.patterns = {pattern_with(4, 1, {{0, 0, {49, 1, 0, 0, 0}}})};
    song.instruments = {instrument_with(sample_of_bytes({1, 2, 3, 4, 5, 6, 7, 8}))};
    const std::string image = dir.write("song.img", write_song_image(song));
    XmFile module;
    module.patterns = {xm_pattern(4, 4)};
    xm_cell(module.patterns[0], 4, 0, 0) = {49, 1, 0, 0, 0};
    module.instruments = {xm_instrument_with({.data = std::vector<int16_t>(100, 1000)})};
    const std::string xm = dir.write("song.xm", build_xm(module));

    const struct {
        int (*command)(const std::vector<std::string>&);
        std::vector<std::string> args;
        std::string file;  // the one the message names
        std::string output;
    } cases[] = {
        {render_command, {image, "-o", dir.file("out.wav")}, image, "out.wav"},
        {export_command, {image, "-o", dir.file("out.xm")}, image, "out.xm"},
        {convert_command, {xm, "-o", dir.file("out.img")}, xm, "out.img"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        testing::internal::CaptureStderr();
        mem_refuse_after(0);
        const int status = c.command(c.args);
        mem_refuse_after(SIZE_MAX);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 1);
        EXPECT_EQ(said, c.file + ": not enough memory to load the song\n");
        EXPECT_FALSE(std::filesystem::exists(dir.file(c.output)));
    }
}
