#include <gtest/gtest.h>

#include "platform/codec_service.h"
#include "song/sample_decode.h"
#include "tools/codecs/g711_encode.h"

namespace {

std::vector<int16_t> alaw_decode(const std::vector<uint8_t>& codes)
{
    std::vector<int16_t> samples(codes.size());
    CodecStream stream = codec_stream_open(&source_formats[0], &decoded_format);
    codec_stream_convert(&stream, codes.data(), static_cast<uint32_t>(codes.size()), samples.data(),
                         static_cast<uint32_t>(samples.size() * 2));
    codec_stream_close(&stream);
    return samples;
}

}  // namespace

// Each code's level encodes back to that code, and encoding keeps the order of
// values, so every value lands on one of the two levels around it. (Where the
// two lie in different segments the boundary is the segment's edge, not their
// midpoint, as G.711 sets its decision values.)
TEST(AlawEncode, MapsEveryValueOntoALevelBesideIt)
{
    std::vector<uint8_t> every_code(256);
    for (int code = 0; code < 256; ++code)
        every_code[code] = static_cast<uint8_t>(code);
    const std::vector<int16_t> levels = alaw_decode(every_code);
    for (int code = 0; code < 256; ++code)
        EXPECT_EQ(alaw_encode(levels[code]), code) << "level " << levels[code];

    std::vector<uint8_t> encoded;
    for (int value = -32768; value <= 32767; ++value)
        encoded.push_back(alaw_encode(static_cast<int16_t>(value)));
    const std::vector<int16_t> decoded = alaw_decode(encoded);
    for (std::size_t i = 1; i < decoded.size(); ++i)
        ASSERT_LE(decoded[i - 1], decoded[i]) << "value " << int(i) - 32768;
}
