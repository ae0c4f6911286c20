/*
 * Runs the built songtool render as a child process and checks what it writes. Raw samples on
 * standard output must equal the WAV and FLAC files sample for sample. The default of one pass is
 * compared with --loops and --seconds, and argument or file errors must each give a single line
 * and write nothing. read_audio decodes files through libsndfile, and raw_frames reinterprets the
 * raw output bytes, so both compare as int16_t vectors.
 */
#include <gtest/gtest.h>

#include <sndfile.h>

#include <cstring>

#include "tests/support/run_program.h"
#include "tests/support/song_builder.h"
#include "tests/support/temp_folder.h"

namespace {

// The frames of an audio file, interleaved, and its format.
std::vector<int16_t> read_audio(const std::string& path, SF_INFO& info)
{
    // info is reset first; libsndfile's read mode expects a zeroed SF_INFO.
    info = SF_INFO{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        // With nullptr, sf_strerror reports the error of the failed sf_open.
        ADD_FAILURE() << path << ": " << sf_strerror(nullptr);
        return {};
    }
    // Sized for two interleaved channels; the channel count is checked separately by the caller.
    std::vector<int16_t> frames(static_cast<std::size_t>(info.frames) * 2);
    sf_readf_short(file, frames.data(), info.frames);
    sf_close(file);
    return frames;
}

std::vector<int16_t> raw_frames(const std::string& bytes)
{
    // Bytes are copied in host order, two per sample; an odd trailing byte is dropped.
    std::vector<int16_t> frames(bytes.size() / 2);
    std::memcpy(frames.data(), bytes.data(), frames.size() * 2);
    return frames;
}

}  // namespace

// WAV, FLAC and raw output carry the same samples.
TEST(SongtoolRender, WritesWavFlacAndRawAlike)
{
    const TempFolder folder;
    const std::string image = SOURCE_DIR "/assets/song.img";
    const ProgramResult raw = run_program(SONGTOOL_PATH, {"render", image, "-o", "-", "--seconds", "1.5"}, "");
    ASSERT_EQ(raw.exit_status, 0) << raw.err;
    // 1.5 s at 44 100 Hz is 66 150 frames, 4 bytes each for two 16-bit channels.
    EXPECT_EQ(raw.out.size(), 66150u * 4);
    // With "-" the summary goes to standard error, since standard output carries the samples; for
    // files (below) it goes to standard output.
    EXPECT_EQ(raw.err, "-: 1.50 s, 66150 frames\n");

    // The upper-case "FLAC" checks that the extension is matched whatever its case.
    for (const char* name : {"song.wav", "song.FLAC"}) {
        const std::string path = folder.file(name);
        const ProgramResult result = run_program(SONGTOOL_PATH, {"render", image, "-o", path, "--seconds", "1.5"}, "");
        ASSERT_EQ(result.exit_status, 0) << result.err;
        EXPECT_EQ(result.out, path + ": 1.50 s, 66150 frames\n");
        EXPECT_EQ(result.err, "");
        SF_INFO info;
        EXPECT_EQ(read_audio(path, info), raw_frames(raw.out)) << name;
        EXPECT_EQ(info.samplerate, 44100);
        EXPECT_EQ(info.channels, 2);
        // SF_FORMAT_SUBMASK isolates the sample encoding from the container type.
        EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
    }
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"song.FLAC", "song.wav"}));
}

// One pass by default; --seconds alone renders that long, the song going
// round again as it does with --loops.
TEST(SongtoolRender, RendersOnePassByDefaultAndGoesRoundForSecondsAlone)
{
    const ProgramResult once = run_program(SONGTOOL_PATH, {"render", "--embedded", "-o", "-"}, "");
    ASSERT_EQ(once.exit_status, 0) << once.err;
    EXPECT_NE(once.err.find(", 1 of 1 times round\n"), std::string::npos) << once.err;
    const ProgramResult twice = run_program(SONGTOOL_PATH, {"render", "--embedded", "-o", "-", "--loops", "2"}, "");
    EXPECT_NE(twice.err.find(", 2 of 2 times round\n"), std::string::npos) << twice.err;
    // The first of two passes must equal the single pass exactly.
    EXPECT_EQ(twice.out.substr(0, once.out.size()), once.out);
    EXPECT_GT(twice.out.size(), once.out.size());
    const ProgramResult longer = run_program(SONGTOOL_PATH, {"render", "--embedded", "-o", "-", "--seconds", "90"}, "");
    // 90 s at 44 100 Hz is 3 969 000 frames.
    EXPECT_EQ(longer.err, "-: 90.00 s, 3969000 frames\n");
    ASSERT_GT(longer.out.size(), once.out.size());
    EXPECT_TRUE(longer.out == twice.out.substr(0, longer.out.size())) << "the song goes round as with --loops";

    const ProgramResult help = run_program(SONGTOOL_PATH, {"render", "--help"}, "");
    EXPECT_NE(help.out.find("By default it renders one pass"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--seconds alone renders that many seconds instead"), std::string::npos) << help.out;

    // A song cut by the time limit says so.
    const ProgramResult cut =
        run_program(SONGTOOL_PATH, {"render", "--embedded", "-o", "-", "--loops", "1", "--seconds", "0.1"}, "");
    EXPECT_EQ(cut.exit_status, 0);
    // The 0.1 s limit gives 4410 frames at 4 bytes each.
    EXPECT_EQ(cut.out.size(), 4410u * 4);
    EXPECT_NE(cut.err.find("songtool render: stopped at the 0.1 s limit; the song had come round 0 of 1 times\n"),
              std::string::npos)
        << cut.err;
}

TEST(SongtoolRender, RefusesBadArgumentsAndWritesNothing)
{
    const TempFolder folder;
    const std::string image = folder.write("song.img", write_song_image(make_song(1)));
    std::vector<uint8_t> cut = write_song_image(make_song(1));
    // Truncated to 100 bytes, so the image ends inside its own structure.
    cut.resize(100);
    const std::string broken = folder.write("broken.img", cut);
    struct Case {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"render", image}, "expected IMAGE or --embedded, and -o OUT"},
        {{"render", image, "--embedded", "-o", "-"}, "expected IMAGE or --embedded"},
        {{"render", image, "-o", folder.file("out.mp3")}, "out.mp3: the name must end in .wav or .flac"},
        {{"render", image, "-o", "-", "--seconds", "0"}, "--seconds takes a number"},
        {{"render", image, "-o", "-", "--seconds", "x"}, "--seconds takes a number"},
        {{"render", image, "-o", "-", "--loops", "0"}, "--loops takes a whole number from 1"},
        {{"render", image, "-o", "-", "--fast"}, "unknown option --fast"},
        {{"render", broken, "-o", folder.file("out.wav")}, broken + ": offset 0: the image ends inside"},
        {{"render", folder.file("none.img"), "-o", "-"}, folder.file("none.img") + ": No such file or directory"},
        {{"render", image, "-o", folder.file("no/such.wav")}, folder.file("no/such.wav") + ": "},
    };
    for (const Case& c : cases) {
        const ProgramResult result = run_program(SONGTOOL_PATH, c.args, "");
        EXPECT_EQ(result.exit_status, 1) << c.says;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        // Every refusal is exactly one line.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(result.out, "");
    }
    // Only the two inputs remain: no output file was created by any refused case.
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"broken.img", "song.img"}));

    // Raw samples go out in large writes; a failing one is reported all the same.
    const ProgramResult full = run_program(
        "/bin/sh", {"-c", std::string(SONGTOOL_PATH) + " render --embedded -o - --seconds 2 >/dev/full"}, "");
    EXPECT_EQ(full.exit_status, 1);
    EXPECT_EQ(full.err, "standard output: No space left on device\n");

    const ProgramResult help = run_program(SONGTOOL_PATH, {"render", "--help"}, "");
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_NE(help.out.find("usage: songtool render"), std::string::npos);
}
