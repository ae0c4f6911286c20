// songtool.exe under Wine beside songtool on Linux: the same image and banner
// from a module built in code and from a module of the wild, the same WAV and
// raw render, the same validate and info text but for the line ends, the same
// Windows player (songtool exe, from the stub beside songtool.exe), and a
// refusal in one line, Linux's own where Linux refuses too.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wine.h"

namespace {

// ri-li-data's game music, which scripts/install-deps test installs.
constexpr const char* wild_module = "/usr/share/games/ri-li/Ri-li/Sounds/jeu1.xm";

// How a Windows user names a file that Wine shows its programs on drive Z:,
// the root folder: with backslashes.
std::string windows_path(const std::string& path)
{
    std::string converted = "Z:" + path;
    std::replace(converted.begin(), converted.end(), '/', '\\');
    return converted;
}

class SongtoolForWindows : public testing::TestWithParam<WindowsBuild> {
protected:
    void SetUp() override
    {
        std::string reason = why_not_run(GetParam());
        if (reason.empty() && *GetParam().songtool == '\0')
            reason = "the 64-bit songtool.exe is built only where this machine does not run 32-bit code: here the "
                     "32-bit one that make windows ships is tested";
        if (!reason.empty())
            GTEST_SKIP() << reason;
        ensure_wine_prefix(GetParam());
    }

    ProgramResult on_windows(const std::vector<std::string>& args)
    {
        return run_windows(GetParam(), GetParam().songtool, args);
    }

    // Converts the module on both sides, songtool.exe given the paths with
    // backslashes, and expects the same image and banner; then the image's
    // validate and info, its WAV render of a few seconds and its raw samples
    // on standard output. Returns the image.
    std::string expect_as_on_linux(const TempFolder& folder, const std::string& module,
                                   const std::vector<std::string>& options)
    {
        const auto convert = [&](const std::string& side) {
            std::vector<std::string> args = {"convert", module, "-o", folder.file(side + ".img"), "--banner",
                                             folder.file(side + ".txt")};
            args.insert(args.end(), options.begin(), options.end());
            return args;
        };
        const ProgramResult linux_convert = run_program(SONGTOOL_PATH, convert("linux"), "");
        std::vector<std::string> windows_convert_args = convert("windows");
        for (const int path : {1, 3, 5})
            windows_convert_args[path] = windows_path(windows_convert_args[path]);
        const ProgramResult windows_convert = on_windows(windows_convert_args);
        EXPECT_EQ(linux_convert.exit_status, 0) << linux_convert.err;
        EXPECT_EQ(windows_convert.exit_status, 0) << windows_convert.err;
        const std::string image = folder.file("linux.img");
        const std::vector<uint8_t> image_bytes = read_bytes(image);
        EXPECT_FALSE(image_bytes.empty());
        EXPECT_TRUE(read_bytes(folder.file("windows.img")) == image_bytes);
        EXPECT_TRUE(read_bytes(folder.file("windows.txt")) == read_bytes(folder.file("linux.txt")));

        for (const char* command : {"validate", "info"}) {
            SCOPED_TRACE(command);
            const ProgramResult linux_run = run_program(SONGTOOL_PATH, {command, image}, "");
            const ProgramResult windows_run = on_windows({command, image});
            EXPECT_EQ(windows_run.exit_status, 0) << windows_run.err;
            EXPECT_EQ(windows_run.out, windows_text(linux_run.out));
        }

        const std::string linux_wav = folder.file("linux.wav");
        const std::string windows_wav = folder.file("windows.wav");
        run_program(SONGTOOL_PATH, {"render", image, "-o", linux_wav, "--seconds", "4"}, "");
        const ProgramResult wav =
            on_windows({"render", windows_path(image), "-o", windows_path(windows_wav), "--seconds", "4"});
        EXPECT_EQ(wav.exit_status, 0) << wav.err;
        const std::vector<uint8_t> linux_wav_bytes = read_bytes(linux_wav);
        EXPECT_EQ(linux_wav_bytes.size(), 44 + 4 * 4 * 44100u);
        EXPECT_TRUE(read_bytes(windows_wav) == linux_wav_bytes);

        const std::vector<std::string> raw_args = {"render", image, "-o", "-", "--seconds", "1"};
        const ProgramResult linux_raw = run_program(SONGTOOL_PATH, raw_args, "");
        const ProgramResult windows_raw = on_windows(raw_args);
        EXPECT_EQ(windows_raw.exit_status, 0) << windows_raw.err;
        EXPECT_EQ(windows_raw.out.size(), 4 * 44100u);
        EXPECT_TRUE(windows_raw.out == linux_raw.out);

        // The Windows player of the module, from the stub beside songtool.exe.
        std::vector<std::string> exe_args = {"exe", module, "-o", folder.file("linux.exe"), "--stub", WINDOWS_STUB};
        exe_args.insert(exe_args.end(), options.begin(), options.end());
        const ProgramResult linux_exe = run_program(SONGTOOL_PATH, exe_args, "");
        EXPECT_EQ(linux_exe.exit_status, 0) << linux_exe.err;
        std::vector<std::string> windows_exe_args = {"exe", windows_path(module), "-o",
                                                     windows_path(folder.file("windows.exe"))};
        windows_exe_args.insert(windows_exe_args.end(), options.begin(), options.end());
        // The 64-bit stand-in has no stub beside it.
        if (std::string(GetParam().arch) == "win64")
            windows_exe_args.insert(windows_exe_args.end(), {"--stub", windows_path(WINDOWS_STUB)});
        const ProgramResult windows_exe = on_windows(windows_exe_args);
        EXPECT_EQ(windows_exe.exit_status, 0) << windows_exe.err;
        const std::vector<uint8_t> program = read_bytes(folder.file("linux.exe"));
        EXPECT_FALSE(program.empty());
        EXPECT_TRUE(read_bytes(folder.file("windows.exe")) == program);
        return image;
    }
};

// The module the web page's tests drop, with its noise, which reaches full
// scale, in MS ADPCM: there the system's decoder differs from ours. Its name
// has a space, as Windows names often do.
TEST_P(SongtoolForWindows, ConvertsAndRendersAModuleBuiltInCodeAsOnLinux)
{
    const TempFolder folder;
    const std::string module = folder.file("test module.xm");
    ASSERT_EQ(run_program(WRITE_TEST_MODULE_PATH, {module}, "").exit_status, 0);
    expect_as_on_linux(folder, module, {"--sample", "2=msadpcm"});
}

TEST_P(SongtoolForWindows, ConvertsAndRendersAModuleOfTheWildAsOnLinux)
{
    if (!std::filesystem::exists(wild_module))
        GTEST_SKIP() << wild_module << " is missing (Debian's ri-li-data, which scripts/install-deps test installs)";
    const TempFolder folder;
    expect_as_on_linux(folder, wild_module, {});
}

// What songtool.exe refuses: one line on stderr, status 1, nothing on
// stdout, no file written. A damaged module gives Linux's own line; the rest
// is what songtool.exe lacks: GSM, FLAC and play.
TEST_P(SongtoolForWindows, RefusesInOneLine)
{
    const TempFolder folder;
    const std::string module = folder.file("module.xm");
    ASSERT_EQ(run_program(WRITE_TEST_MODULE_PATH, {module}, "").exit_status, 0);
    std::vector<uint8_t> bytes = read_bytes(module);
    bytes[68] = bytes[69] = 0;  // no channels
    const std::string no_channels = folder.write("no-channels.xm", bytes);
    const std::string image = folder.file("song.img");
    const std::string gsm_image = folder.file("gsm.img");
    ASSERT_EQ(run_program(SONGTOOL_PATH, {"convert", module, "-o", image, "--quiet"}, "").exit_status, 0);
    ASSERT_EQ(run_program(SONGTOOL_PATH, {"convert", module, "-o", gsm_image, "--codec", "gsm", "--quiet"}, "")
                  .exit_status,
              0);
    const std::vector<std::string> files = folder.names();
    const std::string out = folder.file("out");

    struct Case {
        std::vector<std::string> args;
        std::string line;  // "" where it is Linux's
    };
    const std::string no_gsm_decoder =
        ", which songtool.exe has no decoder for: render or export the song with songtool on Linux";
    const Case cases[] = {
        {{"convert", no_channels, "-o", out + ".img"}, ""},
        {{"convert", module, "-o", out + ".img", "--codec", "gsm"},
         module + ": GSM encoding is not available in songtool.exe (alaw, mulaw, msadpcm, ima are)"},
        {{"render", gsm_image, "-o", out + ".wav"}, gsm_image + ": sample 1.0 is gsm" + no_gsm_decoder},
        {{"export", gsm_image, "-o", out + ".xm"}, gsm_image + ": sample 1.0 is gsm" + no_gsm_decoder},
        {{"render", image, "-o", out + ".flac"},
         out + ".flac: the name must end in .wav (or be - for raw samples on standard output); songtool.exe writes "
               "no FLAC"},
        {{"play", image},
         "songtool: songtool.exe has no play command (it needs a terminal and a live sound device): render a WAV "
         "file and listen to that"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        std::string line = c.line + "\n";
        if (c.line.empty()) {
            const ProgramResult linux_run = run_program(SONGTOOL_PATH, c.args, "");
            ASSERT_EQ(linux_run.exit_status, 1);
            line = linux_run.err;
        }
        const ProgramResult windows_run = on_windows(c.args);
        EXPECT_EQ(windows_run.exit_status, 1);
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
        EXPECT_EQ(windows_run.err, windows_text(line));
        EXPECT_EQ(windows_run.out, "");
    }
    EXPECT_EQ(folder.names(), files) << "a refused command wrote a file";
}

INSTANTIATE_TEST_SUITE_P(Builds, SongtoolForWindows, testing::ValuesIn(windows_builds),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
