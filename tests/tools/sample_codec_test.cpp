#include <gtest/gtest.h>

#include <cmath>

#include "tools/codecs/sample_codec.h"

namespace {

// A tone gliding from low to high with a slow swell, like a typical sample.
std::vector<int16_t> sweep(std::size_t count, double peak = 20000)
{
    std::vector<int16_t> samples(count);
    double phase = 0;
    for (std::size_t i = 0; i < count; ++i) {
        phase += 0.01 + 0.4 * double(i) / double(count);
        const double envelope = 0.2 + 0.8 * std::sin(3.14159 * double(i) / double(count));
        samples[i] = static_cast<int16_t>(std::lrint(peak * envelope * std::sin(phase)));
    }
    return samples;
}

}  // namespace

TEST(SampleCodec, NamesAndRows)
{
    EXPECT_EQ(encodable_codec("alaw"), codec_alaw);
    EXPECT_EQ(encodable_codec("msadpcm"), codec_ms_adpcm);
    EXPECT_EQ(encodable_codec("ima"), codec_ima_adpcm);
    EXPECT_EQ(encodable_codec("gsm"), codec_gsm);
    EXPECT_FALSE(encodable_codec("truespeech"));
    EXPECT_FALSE(encodable_codec("ALAW"));
    EXPECT_EQ(codec_name(codec_truespeech), "truespeech");
    EXPECT_EQ(codec_name(9), "row 9");
}

// Sizes follow the blocks of the source format table, the last block holding
// only what it needs (whole blocks for GSM), and each codec keeps the quality
// its kind allows.
TEST(SampleCodec, EncodesInBlocksAtTheExpectedQuality)
{
    struct Case {
        uint8_t row;
        std::size_t count;
        std::size_t bytes;
        double min_snr;
    } cases[] = {
        {codec_alaw, 1000, 1000, 30},
        {codec_mulaw, 1000, 1000, 30},
        {codec_ms_adpcm, 500, 256, 18},
        {codec_ms_adpcm, 501, 256 + 7, 18},
        {codec_ms_adpcm, 1003, 2 * 256 + 7 + 1, 18},
        {codec_ima_adpcm, 505, 256, 18},
        {codec_ima_adpcm, 506, 256 + 4, 18},
        {codec_ima_adpcm, 1013, 2 * 256 + 4 + 1, 18},
        {codec_gsm, 320, 65, 5},
        {codec_gsm, 4000, 13 * 65, 5},
    };
    for (const Case& c : cases) {
        const std::vector<int16_t> samples = sweep(c.count);
        const std::vector<uint8_t> bytes = encode_with_codec(c.row, samples);
        EXPECT_EQ(bytes.size(), c.bytes) << codec_name(c.row) << ' ' << c.count;
        const double snr = signal_to_noise(samples, decode_with_codec(c.row, bytes, samples.size()));
        EXPECT_GT(snr, c.min_snr) << codec_name(c.row) << ' ' << c.count;
    }
}

// A block that starts on a loud attack needs a large first step; the encoder
// finds it instead of creeping up from the smallest one.
TEST(SampleCodec, AdpcmBlocksStartFromTheBestHeader)
{
    std::vector<int16_t> samples(505, 0);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(i % 2 ? 24000 : -24000);
    for (uint8_t row : {codec_ms_adpcm, codec_ima_adpcm}) {
        const std::vector<uint8_t> bytes = encode_with_codec(row, samples);
        const std::vector<int16_t> decoded = decode_with_codec(row, bytes, samples.size());
        for (std::size_t i = 0; i < 8; ++i)
            EXPECT_NEAR(decoded[i], samples[i], 6000) << codec_name(row) << " sample " << i;
        EXPECT_GT(signal_to_noise(samples, decoded), 15) << codec_name(row);
    }
    // The ADPCM header samples are exact, so a sample of one or two values is.
    for (uint8_t row : {codec_ms_adpcm, codec_ima_adpcm}) {
        const std::vector<int16_t> one = {1234};
        EXPECT_EQ(decode_with_codec(row, encode_with_codec(row, one), 1), one);
    }
    const std::vector<int16_t> two = {-5, 31000};
    EXPECT_EQ(decode_with_codec(codec_ms_adpcm, encode_with_codec(codec_ms_adpcm, two), 2), two);
}

TEST(SampleCodec, SignalToNoise)
{
    EXPECT_EQ(signal_to_noise({100, -100}, {100, -100}), std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(signal_to_noise({0, 0}, {1, 0})));
    EXPECT_NEAR(signal_to_noise({100, 100}, {90, 110}), 20.0, 1e-9);
}
