// The Windows build under Wine: its offline render and its codec service,
// compared with the Linux build's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "song/sample_decode.h"
#include "tests/support/embedded_render.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_data.h"
#include "tests/support/wine.h"

namespace {

class UnderWine : public testing::Test {
protected:
    static void SetUpTestSuite() { ensure_wine_prefix(); }
};

std::vector<int16_t> samples_of(const std::string& bytes)
{
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

TEST_F(UnderWine, TheEmbeddedSongRendersAsOnLinux)
{
    constexpr int blocks = 500;  // 10 s
    const std::vector<int16_t> linux_render = render_embedded_song(blocks * 884);

    const ProgramResult windows = run_windows("render_embedded", {std::to_string(blocks)});
    ASSERT_EQ(windows.exit_status, 0) << windows.err;
    const std::vector<int16_t> windows_render = samples_of(windows.out);
    ASSERT_EQ(windows_render.size(), linux_render.size());
    EXPECT_TRUE(windows_render == linux_render);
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

TEST_F(UnderWine, CodecVectorsThroughTheSystemsCodecs)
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
    const ProgramResult windows = run_windows("decode_codec", args);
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

// Whether this machine runs 32-bit x86 programs at all: a minimal 32-bit
// Linux program that exits with status 7, written out and started.
bool runs_32_bit_code(const TempFolder& folder)
{
    const uint8_t program[] = {
        // ELF header: 32-bit, little-endian, executable for x86, entry 0x08048054
        0x7F, 'E', 'L', 'F', 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 3, 0, 1, 0, 0, 0, 0x54, 0x80, 0x04, 0x08,
        0x34, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x34, 0, 0x20, 0, 1, 0, 0, 0, 0, 0, 0, 0,
        // one loadable segment: the whole file at 0x08048000, readable and executable
        1, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x04, 0x08, 0, 0x80, 0x04, 0x08, 0x60, 0, 0, 0, 0x60, 0, 0, 0,
        5, 0, 0, 0, 0, 0x10, 0, 0,
        // exit(7) through the 32-bit system call gate
        0xB8, 1, 0, 0, 0, 0xBB, 7, 0, 0, 0, 0xCD, 0x80};
    const std::string path = folder.write("exit7", std::vector<uint8_t>(std::begin(program), std::end(program)));
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return run_program(path, {}, "").exit_status == 7;
}

// The 32-bit program itself is run only where the machine can run 32-bit
// code and a 32-bit Wine is installed (Debian's wine32, which would bring the
// whole 32-bit side of the system with it; the test set-up leaves it out).
TEST_F(UnderWine, The32BitPlayerPrintsItsBanner)
{
    TempFolder folder;
    if (!runs_32_bit_code(folder))
        GTEST_SKIP() << "this machine cannot run 32-bit x86 code: the 32-bit marigaunt.exe is built, not run";
    if (!std::filesystem::exists("/usr/lib/wine/wine"))
        GTEST_SKIP() << "no 32-bit Wine (wine32) here: the 32-bit marigaunt.exe is built, not run";
    ScopedEnvironment wine_settings(wine_environment());
    const ProgramResult run = run_program("/usr/bin/timeout", {"10", wine_path, WINDOWS_PLAYER_32}, "");
    EXPECT_EQ(run.out.substr(0, 25), "Song name:     Marigaunt\r\n");
}

}  // namespace
