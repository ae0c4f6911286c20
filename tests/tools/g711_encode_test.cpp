#include <gtest/gtest.h>

#include "tools/codecs/g711_encode.h"
#include "tools/codecs/sample_codec.h"

// Each code's level encodes back to that code, and encoding keeps the order of
// values, so every value lands on one of the two levels around it. (Where the
// two lie in different segments the boundary is the segment's edge, not their
// midpoint, as G.711 sets its decision values.)
TEST(G711Encode, MapsEveryValueOntoALevelBesideIt)
{
    struct Law {
        uint8_t row;
        uint8_t (*encode)(int16_t);
        int second_zero;  // the code of the level 0 that encodes as the other one
    } laws[] = {{codec_alaw, alaw_encode, -1}, {codec_mulaw, mulaw_encode, 0x7F}};

    std::vector<uint8_t> every_code(256);
    for (int code = 0; code < 256; ++code)
        every_code[code] = static_cast<uint8_t>(code);
    std::vector<int16_t> all_values;
    for (int value = -32768; value <= 32767; ++value)
        all_values.push_back(static_cast<int16_t>(value));

    for (const Law& law : laws) {
        const std::vector<int16_t> levels = decode_with_codec(law.row, every_code, 256);
        for (int code = 0; code < 256; ++code) {
            if (code == law.second_zero)
                continue;
            EXPECT_EQ(law.encode(levels[code]), code) << codec_name(law.row) << " level " << levels[code];
        }
        const std::vector<int16_t> decoded =
            decode_with_codec(law.row, encode_with_codec(law.row, all_values), all_values.size());
        for (std::size_t i = 1; i < decoded.size(); ++i)
            ASSERT_LE(decoded[i - 1], decoded[i]) << codec_name(law.row) << " value " << int(i) - 32768;
    }
}
