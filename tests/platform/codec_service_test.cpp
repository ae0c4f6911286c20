/*
 * Tests the codec stream: a stream opened from a row of the source format table to the decoded
 * format, one convert call into a destination, then close. decode() wraps that sequence, giving
 * the source an exact-size copy and putting a fence after the destination. Its own checks
 * therefore run in every test. The parameterised suite compares whole and destination-limited
 * decodes with reference PCM files. Further tests cut the source inside a block, feed random
 * bytes, and open unsupported format pairs, which must yield no decoder and convert nothing. The
 * TrueSpeech row only decodes in a build with libavcodec.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>

#include "platform/codec_service.h"
#include "song/sample_decode.h"
#include "tests/support/test_data.h"

namespace {

#if HAVE_LIBAVCODEC
// Mirrors the build flag, so that the TrueSpeech row's expectations switch with it.
constexpr bool truespeech_built = true;
#else
constexpr bool truespeech_built = false;
#endif

// Index of TrueSpeech in the source format table, which is the row the "truespeech-random" vectors
// use.
constexpr unsigned truespeech_row = 5;

bool row_decodes(unsigned row)
{
    // Only the TrueSpeech row depends on the build: row 5 without libavcodec gives false, and
    // every other row gives true.
    return row != truespeech_row || truespeech_built;
}

constexpr int16_t fence_value = 0x5A5A;
constexpr std::size_t fence_samples = 16;

// Result of one decode(): the destination's samples with the fence removed, and the byte count
// convert returned.
struct Decoded {
    std::vector<int16_t> samples;  // the destination's whole samples
    // May be less than samples.size() * 2; the samples after it keep the zero fill.
    uint32_t bytes_written;
};

// Converts through a row of the player's format table into a zero-filled
// destination followed by a fence that must stay untouched. The source is
// copied into a block of exactly its size, so that the sanitizer build catches
// any read past it.
Decoded decode(unsigned row, const std::vector<uint8_t>& source, uint32_t destination_bytes)
{
    const std::unique_ptr<uint8_t[]> exact(new uint8_t[source.size()]);
    std::copy(source.begin(), source.end(), exact.get());
    // An odd destination size is rounded down to whole samples, so its stray byte lies inside the
    // fence. With 3 bytes the block has 1 sample and the fence starts at byte 2, so writing a
    // third byte fails the fence check.
    std::vector<int16_t> block(destination_bytes / 2, 0);
    block.resize(block.size() + fence_samples, fence_value);

    // The stream is closed after the convert even when the open found no decoder.
    CodecStream stream = codec_stream_open(&source_formats[row], &decoded_format);
    const uint32_t written = codec_stream_convert(&stream, exact.get(), static_cast<uint32_t>(source.size()),
                                                  block.data(), destination_bytes);
    codec_stream_close(&stream);

    EXPECT_LE(written, destination_bytes);
    // Convert must write whole 16-bit samples, so an odd count is a failure even within the
    // destination.
    EXPECT_EQ(written % 2, 0u);
    // Any fence sample not still at fence_value shows a write past destination_bytes.
    for (std::size_t i = destination_bytes / 2; i < block.size(); ++i)
        EXPECT_EQ(block[i], fence_value) << "written past the destination at sample " << i;
    block.resize(destination_bytes / 2);
    return {block, written};
}

// count must not exceed samples.size().
std::vector<int16_t> prefix(const std::vector<int16_t>& samples, std::size_t count)
{
    return {samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(count)};
}

struct VectorCase {
    std::string name;  // codec and signal, the stem of the .codec and .pcm files
    unsigned row;
};

// Lets gtest print a case by its file stem in failure messages.
void PrintTo(const VectorCase& c, std::ostream* os)
{
    *os << c.name;
}

// Builds 5 codecs x 4 signals = 20 cases, plus the three special vectors, for 23 in all.
std::vector<VectorCase> vector_cases()
{
    const std::pair<const char*, unsigned> codecs[] = {
        {"alaw", 0}, {"mulaw", 1}, {"ms-adpcm", 2}, {"ima-adpcm", 3}, {"gsm", 4}};
    // The "codes" vectors exist only for the two companding codecs, and TrueSpeech only has random
    // data.
    std::vector<VectorCase> cases = {{"alaw-codes", 0}, {"mulaw-codes", 1}, {"truespeech-random", truespeech_row}};
    for (const auto& [codec, row] : codecs)
        for (const char* signal : {"sweep", "noise", "impulse", "clip"})
            cases.push_back({std::string(codec) + "-" + signal, row});
    return cases;
}

class CodecVectors : public testing::TestWithParam<VectorCase> {
protected:
    // Both files are read anew for each test from the case's stem, e.g. "codecs/gsm-noise.codec"
    // and "codecs/gsm-noise.pcm".
    std::vector<uint8_t> codec = read_test_data("codecs/" + GetParam().name + ".codec");
    std::vector<int16_t> reference = read_test_samples("codecs/" + GetParam().name + ".pcm");
};

TEST_P(CodecVectors, DecodeAsTheReferenceDecoderDoes)
{
    // The destination is exactly the reference's size in bytes, so a full decode fills it with
    // nothing left over.
    const Decoded decoded = decode(GetParam().row, codec, static_cast<uint32_t>(reference.size() * 2));
    // Without libavcodec the TrueSpeech row must convert nothing, and the fence checks still run.
    if (!row_decodes(GetParam().row)) {
        EXPECT_EQ(decoded.bytes_written, 0u);
        return;
    }
    EXPECT_EQ(decoded.bytes_written, reference.size() * 2);
    EXPECT_EQ(decoded.samples, reference);
}

TEST_P(CodecVectors, StopAtTheDestinationSize)
{
    if (!row_decodes(GetParam().row))
        GTEST_SKIP() << "built without libavcodec";
    const uint32_t full = static_cast<uint32_t>(reference.size() * 2);
    // Sizes cover empty, odd sizes that round down (1 gives 0, 3 gives 2), seven samples, just
    // past half, and one sample short of full. With 3 bytes, one sample equal to reference[0] is
    // expected.
    for (uint32_t bytes : {0u, 1u, 3u, 2 * 7u, full / 2 + 1, full - 2}) {
        SCOPED_TRACE(bytes);
        const Decoded decoded = decode(GetParam().row, codec, bytes);
        EXPECT_EQ(decoded.bytes_written, bytes / 2 * 2);
        EXPECT_EQ(decoded.samples, prefix(reference, bytes / 2));
    }
}

// gtest test names allow only letters, digits and underscores, so "ms-adpcm-sweep" becomes
// "ms_adpcm_sweep".
INSTANTIATE_TEST_SUITE_P(Codecs, CodecVectors, testing::ValuesIn(vector_cases()),
                         [](const testing::TestParamInfo<VectorCase>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// ADPCM decodes what a cut block holds once its header is complete; GSM and
// TrueSpeech drop a cut block.
TEST(CodecService, TrailingPartOfABlock)
{
    // The vector is cut to source_bytes, and samples is how many the cut must decode to.
    struct Case {
        const char* vector;
        unsigned row;
        std::size_t source_bytes;
        std::size_t samples;
    } cases[] = {
        {"ms-adpcm-sweep", 2, 512 + 100, 1000 + 2 + 2 * 93},
        {"ms-adpcm-sweep", 2, 512 + 7, 1000 + 2},
        {"ms-adpcm-sweep", 2, 512 + 6, 1000},
        {"ima-adpcm-sweep", 3, 512 + 100, 1010 + 1 + 2 * 96},
        {"ima-adpcm-sweep", 3, 512 + 4, 1010 + 1},
        {"ima-adpcm-sweep", 3, 512 + 3, 1010},
        {"gsm-sweep", 4, 130 + 64, 640},
        {"truespeech-random", truespeech_row, 12 * 32 + 20, 12 * 240},
    };
    // Worked counts follow from the table. For ms-adpcm the first 512 bytes give 1000 samples, and
    // a cut block of 7 or more bytes adds 2 samples plus 2 per further byte, e.g. 100 bytes adds 2
    // + 2*93. For ima-adpcm a cut block of 4 or more bytes adds 1 sample plus 2 per further byte.
    // For GSM, 130 bytes give 640 samples and the 64 bytes after them give none.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.vector) + " cut to " + std::to_string(c.source_bytes));
        if (!row_decodes(c.row))
            continue;
        std::vector<uint8_t> codec = read_test_data(std::string("codecs/") + c.vector + ".codec");
        ASSERT_LE(c.source_bytes, codec.size());
        codec.resize(c.source_bytes);
        const std::vector<int16_t> reference = read_test_samples(std::string("codecs/") + c.vector + ".pcm");

        // 20000 bytes holds 10000 samples, more than any expected count (at most 12 * 240 = 2880),
        // so the source is the only limit.
        const Decoded decoded = decode(c.row, codec, 20000);
        ASSERT_EQ(decoded.bytes_written, c.samples * 2);
        EXPECT_EQ(prefix(decoded.samples, c.samples), prefix(reference, c.samples));
        // The sample right after the expected count is still zero from the fill, so the decoder
        // wrote nothing more.
        EXPECT_EQ(decoded.samples[c.samples], 0);
    }
}

// Whatever the bytes, every decoder stays within the source and the
// destination; under the sanitizer build this also checks for undefined
// arithmetic on wild ADPCM headers and codes.
TEST(CodecService, RandomBytesStayInBounds)
{
    // A fixed seed makes every run feed the same bytes.
    std::mt19937 random(7);
    for (unsigned row = 0; row < image_layout::source_format_count; ++row) {
        SCOPED_TRACE(row);
        for (int trial = 0; trial < 60; ++trial) {
            // Source sizes run from 0 to 1400 inclusive, so an empty source is tried too.
            std::vector<uint8_t> source(std::uniform_int_distribution<std::size_t>(0, 1400)(random));
            for (uint8_t& byte : source)
                byte = static_cast<uint8_t>(random());
            // Destination sizes include 0 and odd sizes.
            const uint32_t destination_bytes = std::uniform_int_distribution<uint32_t>(0, 9000)(random);
            // The result is ignored; what is checked is decode()'s fence, the written-size checks,
            // and the sanitizer on the exact-size source.
            decode(row, source, destination_bytes);
        }
    }
}

TEST(CodecService, OffersOnlyMonoDecodingTo8000HzPcm)
{
    struct Case {
        const char* what;
        WaveFormat source;
        WaveFormat destination;
    };
    // Takes the format by value, applies the change to the copy and returns it, so the shared
    // table rows stay unchanged.
    auto changed = [](WaveFormat format, auto change) {
        change(format);
        return format;
    };
    const WaveFormat alaw = source_formats[0];
    const Case cases[] = {
        {"stereo source", changed(alaw, [](WaveFormat& f) { f.channels = 2; }), decoded_format},
        {"other rate", changed(alaw, [](WaveFormat& f) { f.samples_per_second = 11025; }), decoded_format},
        {"unknown codec", changed(alaw, [](WaveFormat& f) { f.format_tag = 0x55; }), decoded_format},
        {"PCM source", decoded_format, decoded_format},
        {"8-bit destination", alaw, changed(decoded_format, [](WaveFormat& f) { f.bits_per_sample = 8; })},
        {"stereo destination", alaw, changed(decoded_format, [](WaveFormat& f) { f.channels = 2; })},
        {"ADPCM block not matching its samples per block",
         changed(source_formats[2], [](WaveFormat& f) { f.block_align = 512; }), decoded_format},
        {"GSM in plain 33-byte frames",
         changed(source_formats[4], [](WaveFormat& f) { f.block_align = 33; }), decoded_format},
    };
    // Only the first two bytes are nonzero, which is enough input for a decoder that wrongly
    // opened to write something.
    const uint8_t source[64] = {0x12, 0x34};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CodecStream stream = codec_stream_open(&c.source, &c.destination);
        // An unsupported pair must open with no decoder.
        EXPECT_EQ(stream.decoder, nullptr);
        int16_t destination[32] = {};
        // Convert on a stream without a decoder returns 0.
        EXPECT_EQ(codec_stream_convert(&stream, source, sizeof source, destination, sizeof destination), 0u);
        codec_stream_close(&stream);
        // The destination keeps its zero fill, so nothing was written despite the bytes available.
        EXPECT_EQ(destination[0], 0);
    }
    // A null source format must also leave the decoder null.
    EXPECT_EQ(codec_stream_open(nullptr, &decoded_format).decoder, nullptr);
}

}  // namespace
