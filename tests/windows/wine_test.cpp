// The Windows builds under Wine, the 64-bit one and the 32-bit one: their
// offline render, their codec service, the replayer's and the mixer's tests,
// the player's banner, compared with the Linux build's, and a program packed by
// exepack beside the program as linked.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "song/sample_decode.h"
#include "tests/app/expected_banner.h"
#include "tests/support/embedded_render.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_data.h"
#include "tests/support/wine.h"

namespace {

class UnderWine : public testing::TestWithParam<WindowsBuild> {
protected:
    void SetUp() override
    {
        const std::string reason = why_not_run(GetParam());
        if (!reason.empty())
            GTEST_SKIP() << reason;
        ensure_wine_prefix(GetParam());
    }

    ProgramResult run(const std::string& program, const std::vector<std::string>& args)
    {
        return run_windows(GetParam(), windows_program(GetParam(), program), args);
    }
};

std::vector<int16_t> samples_of(const std::string& bytes)
{
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

TEST_P(UnderWine, TheEmbeddedSongRendersAsOnLinux)
{
    constexpr int blocks = 500;  // 10 s
    const std::vector<int16_t> linux_render = render_embedded_song(blocks * 884);

    const ProgramResult windows = run("render_embedded", {std::to_string(blocks)});
    ASSERT_EQ(windows.exit_status, 0) << windows.err;
    const std::vector<int16_t> windows_render = samples_of(windows.out);
    ASSERT_EQ(windows_render.size(), linux_render.size());
    EXPECT_TRUE(windows_render == linux_render);
}

TEST_P(UnderWine, TheEngineTestsPass)
{
    const ProgramResult windows = run("engine_tests", {"--gtest_brief=1"});
    EXPECT_EQ(windows.exit_status, 0) << windows.out << windows.err;
}

// What Wine's codecs give for a vector, against the Linux build's decoders.
enum class WineDecodes {
    alike,         // the same samples
    within,        // as many samples, each within max_difference
    no_codec,      // nothing: Wine has no such codec
};

struct CodecCase {
    const char* vector;  // codec and signal: the stem of the files in tests/data/codecs
    unsigned row;
    WineDecodes outcome;
    int max_difference = 0;
};

// Wine's MS ADPCM decoder differs from ours (and from the reference decoder the
// vectors come from) on the two signals that reach full scale, the sweep and
// the clipped noise: 436 of 2000 and 490 of 500 samples, by up to 21 and 45.
// It agrees on the noise and the impulse. Wine has no TrueSpeech codec: the
// stream does not open and nothing is written.
const CodecCase codec_cases[] = {
    {"alaw-codes", 0, WineDecodes::alike},
    {"alaw-sweep", 0, WineDecodes::alike},
    {"alaw-noise", 0, WineDecodes::alike},
    {"alaw-impulse", 0, WineDecodes::alike},
    {"alaw-clip", 0, WineDecodes::alike},
    {"mulaw-codes", 1, WineDecodes::alike},
    {"mulaw-sweep", 1, WineDecodes::alike},
    {"mulaw-noise", 1, WineDecodes::alike},
    {"mulaw-impulse", 1, WineDecodes::alike},
    {"mulaw-clip", 1, WineDecodes::alike},
    {"ms-adpcm-sweep", 2, WineDecodes::within, 21},
    {"ms-adpcm-noise", 2, WineDecodes::alike},
    {"ms-adpcm-impulse", 2, WineDecodes::alike},
    {"ms-adpcm-clip", 2, WineDecodes::within, 45},
    {"ima-adpcm-sweep", 3, WineDecodes::alike},
    {"ima-adpcm-noise", 3, WineDecodes::alike},
    {"ima-adpcm-impulse", 3, WineDecodes::alike},
    {"ima-adpcm-clip", 3, WineDecodes::alike},
    {"gsm-sweep", 4, WineDecodes::alike},
    {"gsm-noise", 4, WineDecodes::alike},
    {"gsm-impulse", 4, WineDecodes::alike},
    {"gsm-clip", 4, WineDecodes::alike},
    {"truespeech-random", 5, WineDecodes::no_codec},
};

// The Linux build's own decoding of a vector, through the same service calls.
std::vector<int16_t> decode_here(unsigned row, const std::vector<uint8_t>& source, std::size_t samples)
{
    std::vector<int16_t> decoded(samples);
    CodecStream stream = codec_stream_open(&source_formats[row], &decoded_format);
    const uint32_t written = codec_stream_convert(&stream, source.data(), static_cast<uint32_t>(source.size()),
                                                  decoded.data(), static_cast<uint32_t>(samples * 2));
    codec_stream_close(&stream);
    decoded.resize(written / 2);
    return decoded;
}

TEST_P(UnderWine, CodecVectorsThroughTheSystemsCodecs)
{
    TempFolder folder;
    std::vector<std::string> args;
    std::vector<std::size_t> lengths;
    for (const CodecCase& c : codec_cases) {
        const std::string name = c.vector;
        lengths.push_back(read_test_samples("codecs/" + name + ".pcm").size());
        args.push_back(std::to_string(c.row));
        args.push_back(std::to_string(lengths.back()));
        args.push_back(folder.write(name + ".codec", read_test_data("codecs/" + name + ".codec")));
    }
    const ProgramResult windows = run("decode_codec", args);
    ASSERT_EQ(windows.exit_status, 0) << windows.err;

    std::size_t at = 0;
    for (std::size_t i = 0; i < std::size(codec_cases); ++i) {
        const CodecCase& c = codec_cases[i];
        SCOPED_TRACE(c.vector);
        uint32_t written = 0;
        ASSERT_LE(at + 4, windows.out.size());
        std::memcpy(&written, windows.out.data() + at, 4);
        ASSERT_LE(at + 4 + written, windows.out.size());
        const std::vector<int16_t> wine = samples_of(windows.out.substr(at + 4, written));
        at += 4 + written;

        const std::vector<int16_t> ours =
            decode_here(c.row, read_test_data("codecs/" + std::string(c.vector) + ".codec"), lengths[i]);
        switch (c.outcome) {
        case WineDecodes::alike:
            EXPECT_TRUE(wine == ours);
            break;
        case WineDecodes::within: {
            ASSERT_EQ(wine.size(), ours.size());
            int largest = 0;
            for (std::size_t k = 0; k < wine.size(); ++k)
                largest = std::max(largest, std::abs(wine[k] - ours[k]));
            EXPECT_GT(largest, 0) << "Wine now agrees: make this case alike";
            EXPECT_LE(largest, c.max_difference);
            break;
        }
        case WineDecodes::no_codec:
            EXPECT_EQ(written, 0u);
            break;
        }
    }
    EXPECT_EQ(at, windows.out.size());
}

// The player with its output into a pipe; it plays on (into no sound server,
// or the silent clock) until the time is up.
TEST_P(UnderWine, ThePlayerPrintsItsBanner)
{
    ScopedEnvironment wine_settings(wine_environment(GetParam()));
    const ProgramResult run = run_program("/usr/bin/timeout", {"10", wine_path, GetParam().player}, "");
    EXPECT_EQ(run.out.substr(0, windows_text(expected_banner).size()), windows_text(expected_banner));
}

// exepack's 32-bit stub gives a packed program what the loader gives the
// program as linked: each thread's copy of the TLS template (the main
// thread's made before the template was unpacked), the TLS callbacks for the
// process and for each thread that starts and ends.
TEST(PackedUnderWine, KeepsThreadLocalDataAndTlsCallbacks)
{
    const WindowsBuild& build = windows_builds[1];
    const std::string reason = why_not_run(build);
    if (!reason.empty())
        GTEST_SKIP() << reason;
    ensure_wine_prefix(build);
    TempFolder folder;
    const std::string linked = windows_program(build, "tls_probe");
    const std::string packed = folder.file("tls_probe.exe");
    const ProgramResult packing =
        run_program(EXEPACK_PATH, {"--stub", windows_program(build, "exepack_stub"), linked, packed}, "");
    ASSERT_EQ(packing.exit_status, 0) << packing.err;

    const ProgramResult as_linked = run_windows(build, linked, {});
    ASSERT_EQ(as_linked.out.rfind("main thread 5eed1e55, new thread 5eed1e55, callbacks 123", 0), 0u)
        << as_linked.out;
    const ProgramResult unpacked = run_windows(build, packed, {});
    EXPECT_EQ(unpacked.out, as_linked.out);
    EXPECT_EQ(unpacked.exit_status, as_linked.exit_status);
}

// A prefix records the Wine that made it. One from another Wine (here a
// record of an older, 64-bit-only one) is made anew; one from this Wine is
// kept as it is.
TEST(WinePrefix, IsMadeAgainWhenWineChanged)
{
    TempFolder folder;
    const std::string prefix = folder.file("prefix");
    std::filesystem::create_directories(prefix);
    folder.write("prefix/system.reg", {'x'});
    folder.write("prefix/made-by", {'w', 'i', 'n', '6', '4', ' ', 'w', 'i', 'n', 'e', '-', '7', '\n'});
    const std::string kept = folder.write("prefix/kept", {});
    const std::string make_prefix = SOURCE_DIR "/tests/windows/wine-prefix";

    ASSERT_EQ(run_program(make_prefix, {prefix, "win64"}, "").exit_status, 0);
    EXPECT_FALSE(std::filesystem::exists(kept)) << "the old prefix was kept";
    EXPECT_GT(std::filesystem::file_size(prefix + "/system.reg"), 1000u);
    const std::vector<uint8_t> made_by = read_bytes(prefix + "/made-by");
    EXPECT_NE(std::string(made_by.begin(), made_by.end()).find("win64 wine-"), std::string::npos);

    folder.write("prefix/kept", {});
    ASSERT_EQ(run_program(make_prefix, {prefix, "win64"}, "").exit_status, 0);
    EXPECT_TRUE(std::filesystem::exists(kept)) << "a prefix of this Wine was made again";
}

INSTANTIATE_TEST_SUITE_P(Builds, UnderWine, testing::ValuesIn(windows_builds),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
