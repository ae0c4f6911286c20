/*
 * Drives sample_decode and the codec tables beneath it through a Decode helper. The helper holds
 * the codec bytes and one request, and frees the decoded block when it goes out of scope. The
 * tests check that the source format table matches the reference format chunks and that
 * most_decoded_samples equals what each codec stream writes. They also cover how the decoder
 * applies gain, derives the sample count, loads formats without a decoder as silence, and
 * crossfades a loop's end into its reversed head.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "song/codec_blocks.h"
#include "song/memory.h"
#include "song/sample_decode.h"
#include "tests/support/song_builder.h"
#include "tests/support/test_data.h"

namespace {

// Index of the MS ADPCM row, matching the third chunk name in the format test.
constexpr uint32_t ms_adpcm_row = 2;

// One call of sample_decode on given codec bytes; the block is released at
// the end of the test.
struct Decode {
    std::vector<uint8_t> source;
    SampleDecodeRequest request{};

    Decode(std::vector<uint8_t> codec_bytes, uint32_t decoded_bytes, uint32_t format_index = ms_adpcm_row)
        : source(std::move(codec_bytes))
    {
        // The request points into source, which this object owns, so the bytes live as long as the
        // Decode does.
        request.source = source.data();
        request.source_bytes = static_cast<uint32_t>(source.size());
        request.decoded_bytes = decoded_bytes;
        request.format_index = format_index;
    }
    // request.data is filled by sample_decode; if run was never called it is still null from the
    // zeroed request.
    ~Decode() { mem_free(request.data); }

    std::vector<int16_t> run()
    {
        sample_decode(&request);
        // Returns only sample_count samples, while the spare samples after them stay readable
        // through request.data.
        return {request.data, request.data + request.sample_count};
    }
};

const std::vector<int16_t> line_0_to_70 = {0, 10, 20, 30, 40, 50, 60, 70};

}  // namespace

// The table's rows, laid out as wave files carry them, are the format chunks
// of the reference files.
TEST(SourceFormats, RowsAreTheReferenceFormatChunks)
{
    // Names for rows 0 to 4 only, so row 5 is not compared here.
    const char* const chunks[] = {"alaw", "mulaw", "ms-adpcm", "ima-adpcm", "gsm"};
    for (unsigned row = 0; row < std::size(chunks); ++row) {
        SCOPED_TRACE(chunks[row]);
        const WaveFormat& f = source_formats[row];
        std::vector<uint8_t> bytes;
        // Writes value little-endian in width bytes, so 0x0102 at width 2 gives 02, 01.
        auto put = [&bytes](uint32_t value, int width) {
            for (int i = 0; i < width; ++i)
                bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
        };
        put(f.format_tag, 2);
        put(f.channels, 2);
        put(f.samples_per_second, 4);
        put(f.average_bytes_per_second, 4);
        put(f.block_align, 2);
        put(f.bits_per_sample, 2);
        put(f.extra_bytes, 2);
        // extra_bytes counts bytes, so the extra words number half of it.
        for (int word = 0; word < f.extra_bytes / 2; ++word)
            put(f.extra[word], 2);
        EXPECT_EQ(bytes, read_test_data(std::string("codecs/") + chunks[row] + ".fmt"));
    }
}

// The checker's bound on decoded sizes is exactly what each decoder gives,
// whole blocks and cut ones.
TEST(CodecBlocks, TheMostSamplesAreWhatTheDecodersGive)
{
    // A fixed seed keeps the random codec bytes the same on every run.
    std::mt19937 random(11);
    for (unsigned row = 0; row < image_layout::source_format_count; ++row) {
#if !HAVE_LIBAVCODEC
        if (source_formats[row].format_tag == WAVE_FORMAT_DSPGROUP_TRUESPEECH)
            continue;
#endif
        const CodecBlocks& codec = codec_blocks[row];
        EXPECT_EQ(codec.block_bytes, source_formats[row].block_align) << row;
        const uint32_t block = codec.block_bytes;
        // Lengths cover empty input, a cut first block, whole blocks, a block followed by a cut
        // header, and cut later blocks.
        for (uint32_t length : {0u, 1u, block - 1, block, block + codec.header_bytes - 1, block + codec.header_bytes,
                                3 * block + block / 2, 5 * block - 1}) {
            SCOPED_TRACE("row " + std::to_string(row) + ", " + std::to_string(length) + " bytes");
            std::vector<uint8_t> source(length);
            for (uint8_t& byte : source)
                byte = static_cast<uint8_t>(random());
            const WaveFormat* format = &source_formats[row];
            CodecStream stream = codec_stream_open(format, &decoded_format);
            std::vector<int16_t> room(5 * 505 + 1);
            // Room is passed in bytes, twice the sample count.
            const uint32_t written = codec_stream_convert(&stream, source.data(), length, room.data(),
                                                          static_cast<uint32_t>(room.size() * 2));
            codec_stream_close(&stream);
            // Bytes written, halved, give the sample count the checker must predict exactly.
            EXPECT_EQ(written / 2, most_decoded_samples(codec, length));
        }
    }
}

TEST(SampleDecode, GainMultipliesBySixteenthsRoundingTiesToEven)
{
    // Output is the input times (16 + gain)/16, ties to even, clamped to 16 bits. Gain 8 gives
    // 1.5, so 3 becomes 4.5, then 4, and 5 becomes 7.5, then 8. Gain 255 gives 271/16, so 3
    // becomes about 50.8, then 51. Doubling 20000 clamps to 32767.
    struct Case {
        uint32_t gain;
        int16_t first, second;
        std::vector<int16_t> want;  // the first samples of the line
    } cases[] = {
        {0, 1, 3, {1, 3, 5, 7}},
        {8, 1, 3, {2, 4, 8, 10}},
        {8, -1, -3, {-2, -4, -8, -10}},
        {16, 20000, -20000, {32767, -32768}},
        {255, 1, 3, {17, 51, 85, 119}},
        {255, 3000, -3000, {32767, -32768}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gain);
        Decode decode(ms_adpcm_line(c.first, c.second), static_cast<uint32_t>(c.want.size() * 2));
        decode.request.gain = c.gain;
        EXPECT_EQ(decode.run(), c.want);
    }

    // The pass reaches the last sample: 999 x 1.5 = 1498.5 goes to 1498.
    Decode whole(ms_adpcm_line(1, 3), 1000);
    whole.request.gain = 8;
    EXPECT_EQ(whole.run().back(), 1498);
}

TEST(SampleDecode, SampleCountComesFromTheDecodedSize)
{
    // 650 A-law bytes with a decoded size of 1300 give 650 samples.
    Decode stored(std::vector<uint8_t>(650, 0xD5), 1300, 0);
    EXPECT_EQ(stored.run().size(), 650u);

    Decode empty({}, 0, 0);
    empty.run();
    EXPECT_EQ(empty.request.sample_count, 0u);
    ASSERT_NE(empty.request.data, nullptr);  // the spare samples are there all the same

    // An odd size holds no half sample.
    Decode odd(ms_adpcm_line(5, 6), 5);
    EXPECT_EQ(odd.run(), (std::vector<int16_t>{5, 6}));
    EXPECT_EQ(odd.request.data[2], 0);

    // More decoded bytes than the codec gives: the rest stays silent.
    Decode longer(ms_adpcm_line(5, 6, false), 40);
    const std::vector<int16_t> samples = longer.run();
    EXPECT_EQ(samples, (std::vector<int16_t>{5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(SampleDecode, SamplesWithoutADecoderLoadAsSilence)
{
#if HAVE_LIBAVCODEC
    // Indices 6 and 255 have no decoder; without libavcodec, row 5 joins them.
    const uint32_t without_decoder[] = {6, 255};
#else
    const uint32_t without_decoder[] = {5, 6, 255};
#endif
    for (uint32_t format_index : without_decoder) {
        SCOPED_TRACE(format_index);
        Decode decode(std::vector<uint8_t>(64, 0x42), 200, format_index);
        decode.request.gain = 100;
        // The gain acts on nothing: the output is decoded_bytes / 2 = 100 zeros, whatever the
        // source bytes are.
        EXPECT_EQ(decode.run(), std::vector<int16_t>(100, 0));
    }
}

// A loop and crossfade request, with the expected data and the loop end and percent the decoder
// leaves in the request.
struct CrossfadeCase {
    const char* name;
    uint32_t loop_start, loop_end, loop_type, percent;
    std::vector<int16_t> want;
    uint32_t want_loop_end, want_percent;
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const CrossfadeCase& c, std::ostream* os)
{
    *os << c.name;
}

class SampleDecodeCrossfade : public testing::TestWithParam<CrossfadeCase> {};

// Each case decodes the line 0, 10, ..., 70.
TEST_P(SampleDecodeCrossfade, BlendsTheLoopEndTowardsItsReversedHead)
{
    const CrossfadeCase& c = GetParam();
    Decode decode(ms_adpcm_line(0, 10), 16);
    decode.request.loop_start = c.loop_start;
    decode.request.loop_end = c.loop_end;
    decode.request.loop_type = c.loop_type;
    decode.request.crossfade_percent = c.percent;
    EXPECT_EQ(decode.run(), c.want);
    EXPECT_EQ(decode.request.loop_end, c.want_loop_end);
    EXPECT_EQ(decode.request.crossfade_percent, c.want_percent);
}

// With 50% of loop 0..8 the fade spans four samples, and ties round to even. data[7] = 70 × 1/4 +
// data[0] × 3/4 = 17.5, which gives 18. data[5] = 50 × 3/4 + data[2] × 1/4 = 42.5, which gives 42.
// A percent above 100 is written back as 100, and a one-sample loop or 0% leaves the data alone.
// Type 0 leaves even loop end 12 and 150% untouched, and a loop end past the eight samples is
// lowered to 8.
INSTANTIATE_TEST_SUITE_P(
    Cases, SampleDecodeCrossfade,
    testing::Values(
        CrossfadeCase{"HalfTheLoop", 0, 8, 1, 50, {0, 10, 20, 30, 40, 42, 35, 18}, 8, 50},
        CrossfadeCase{"PingPongTheSame", 0, 8, 2, 50, {0, 10, 20, 30, 40, 42, 35, 18}, 8, 50},
        CrossfadeCase{"AboveHundredIsTheWholeLoop", 0, 8, 1, 150, {0, 16, 28, 34, 35, 31, 22, 9}, 8, 100},
        CrossfadeCase{"LaterLoopStart", 2, 8, 1, 100, {0, 10, 20, 35, 43, 45, 40, 28}, 8, 100},
        CrossfadeCase{"OneSampleLoop", 3, 4, 1, 50, line_0_to_70, 4, 50},
        CrossfadeCase{"ZeroPercent", 0, 8, 1, 0, line_0_to_70, 8, 0},
        CrossfadeCase{"NoLoopIsLeftAlone", 0, 12, 0, 150, line_0_to_70, 12, 150},
        CrossfadeCase{"LoopEndBeyondTheDataIsLowered", 0, 12, 1, 50, {0, 10, 20, 30, 40, 42, 35, 18}, 8, 50}),
    [](const testing::TestParamInfo<CrossfadeCase>& info) { return std::string(info.param.name); });
