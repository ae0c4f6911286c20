/*
 * Exercises check_song_image against images built by the test song writer. A small good image must
 * pass, and each single broken field must be refused with the fault's exact offset and a message
 * naming it. Decoded sizes are held to what each codec's bytes can give, every truncated prefix is
 * refused within its length, and randomly damaged copies are either refused with a reason or
 * loaded and rendered. GoodImage works out each part's offset from the written bytes, so the cases
 * can aim at fields by position.
 */
#include <gtest/gtest.h>

#include <functional>

#include "output/audio.h"
#include "output/playback.h"
#include "song/image_check.h"
#include "song/image_layout.h"
#include "tests/support/song_builder.h"
#include "tools/image/byte_writer.h"

namespace {

// Two channels, one pattern of two rows, an instrument with one looping sample
// of 8 A-law bytes, then an empty instrument.
struct GoodImage {
    std::vector<uint8_t> bytes;
    // With a single pattern, its header starts right after the fixed song header.
    std::size_t pattern = image_layout::song_header::bytes;
    std::size_t packed_size = 0;
    std::size_t instrument = 0;   // the one with the sample
    std::size_t sample_header = 0;
    std::size_t block = 0;
    std::size_t empty_instrument = 0;

    GoodImage()
    {
        ImageSong song = make_song(2);
        song.orders = {0};
        ImagePattern two_rows;
        two_rows.rows = 2;
        two_rows.cells = {{49, 1, 0x40, 0, 0}, {}, {}, {97, 0, 0, 0x0F, 3}};
        song.patterns = {two_rows};
        ImageSample sample = sample_of_bytes({1, 2, 3, 4, 5, 6, 7, 8});
        sample.loop_start = 2;
        sample.loop_end = 6;
        sample.type = 1;
        ImageInstrument with_sample = instrument_with(sample);
        with_sample.volume_envelope.count = 2;
        with_sample.volume_envelope.type = 5;
        with_sample.volume_envelope.loop_end = 1;
        song.instruments = {with_sample, ImageInstrument{}};
        bytes = write_song_image(song);

        // The packed size is a little-endian u16 at +5 of the 7-byte pattern header.
        packed_size = bytes[pattern + 5] | bytes[pattern + 6] << 8;
        // Each part follows the one before: pattern header and cells, the 220-byte instrument
        // header, the 17-byte sample header, then the block's 11-byte header and its 8 codec
        // bytes.
        instrument = pattern + 7 + packed_size;
        sample_header = instrument + 220;
        block = sample_header + 17;
        empty_instrument = block + 11 + 8;
    }
};

struct BrokenCase {
    const char* name;
    std::function<std::size_t(GoodImage&)> breaks;  // changes the image, returns the fault's offset
    const char* says;
};

}  // namespace

TEST(ImageCheck, AcceptsAGoodImage)
{
    GoodImage good;
    // The empty instrument is 220 bytes with no sample header after it, and it ends the file.
    ASSERT_EQ(good.empty_instrument + 220, good.bytes.size());
    auto fault = check_song_image(good.bytes.data(), good.bytes.size());
    EXPECT_FALSE(fault) << fault->offset << ": " << fault->message;

    // Key map entries of 16 and above select the silent sample and are allowed.
    good.bytes[good.instrument + 10] = 16;
    good.bytes[good.instrument + 11] = 255;
    EXPECT_FALSE(check_song_image(good.bytes.data(), good.bytes.size()));

    // The highest values the format allows: envelope level 64, sample volume
    // 64, and sustain on the last point.
    good.bytes[good.instrument + 106 + 4 * 1 + 2] = 64;
    good.bytes[good.sample_header + 12] = 64;
    // These are the same two bytes the sustain case below sets to 7 and 2; here 1 names the last
    // of the fixture's two points.
    good.bytes[good.instrument + 210] = 7;
    good.bytes[good.instrument + 204] = 1;
    EXPECT_FALSE(check_song_image(good.bytes.data(), good.bytes.size()));
}

TEST(ImageCheck, RefusesEachBrokenRuleAtItsOffset)
{
    // Each case gets a fresh GoodImage in the loop below, so faults never combine; the reported
    // offset must match exactly, and the message must contain the given text.
    const BrokenCase cases[] = {
        {"header too small", [](GoodImage& g) { set_u32(&g.bytes[0], 10); return 0; }, "not between 11 and 267"},
        {"header too large", [](GoodImage& g) { set_u32(&g.bytes[0], 268); return 0; }, "not between 11 and 267"},
        {"no channels", [](GoodImage& g) { g.bytes[6] = 0; return 6; }, "channel count 0"},
        {"33 channels", [](GoodImage& g) { g.bytes[6] = 33; return 6; }, "channel count 33"},
        {"tempo 0", [](GoodImage& g) { g.bytes[10] = 0; return 10; }, "tempo is 0"},
        {"packed size short",
         [](GoodImage& g) {
             // One byte less cuts the last 4-byte cell short, so decoding it runs past the packed
             // size and the fault lands on that cell's first byte.
             g.bytes[g.pattern + 5] = static_cast<uint8_t>(g.packed_size - 1);
             return g.pattern + 7 + g.packed_size - 4;  // the last cell, 0x99 97 15 3, starts here
         },
         "more than its packed size"},
        {"packed size long",
         [](GoodImage& g) {
             // One byte more leaves the cells ending short of the stated size, and the fault goes
             // to the size field itself.
             g.bytes[g.pattern + 5] = static_cast<uint8_t>(g.packed_size + 1);
             return g.pattern + 5;
         },
         "packed size is"},
        {"17 samples", [](GoodImage& g) { g.bytes[g.instrument + 4] = 17; return g.instrument + 4; }, "more than 16"},
        {"instrument header short",
         [](GoodImage& g) { g.bytes[g.instrument] = 200; return g.instrument; }, "header size 200 is below 218"},
        {"empty instrument header short",
         [](GoodImage& g) { g.bytes[g.empty_instrument] = 5; return g.empty_instrument; }, "below 6"},
        {"key map names a missing sample",
         [](GoodImage& g) { g.bytes[g.instrument + 10 + 7] = 1; return g.instrument + 17; }, "key map entry 7"},
        {"13 envelope points",
         [](GoodImage& g) { g.bytes[g.instrument + 202] = 13; return g.instrument + 202; }, "more than 12"},
        {"envelope loop beyond its points",
         [](GoodImage& g) { g.bytes[g.instrument + 206] = 2; return g.instrument + 206; }, "loop point 2"},
        {"note above key-off in a mask cell",
         [](GoodImage& g) { g.bytes[g.pattern + 8] = 98; return g.pattern + 8; },
         "pattern 0 row 0 channel 0: note 98 is above 97"},
        {"note 255 in the key-off cell",
         [](GoodImage& g) {
             // The key-off cell's note byte sits 3 bytes before the end of the packed cells, right
             // after its mask byte.
             const std::size_t note = g.pattern + 7 + g.packed_size - 3;
             g.bytes[note] = 255;
             return note;
         },
         "pattern 0 row 1 channel 1: note 255 is above 97"},
        {"volume envelope level 65",
         [](GoodImage& g) { g.bytes[g.instrument + 106 + 4 * 1 + 2] = 65; return g.instrument + 108 + 4; },
         "instrument 1 volume envelope point 1: level 65 is above 64"},
        {"volume envelope level 0x8000, which turns negative in play",
         [](GoodImage& g) { g.bytes[g.instrument + 106 + 3] = 0x80; return g.instrument + 108; },
         "instrument 1 volume envelope point 0: level 32768 is above 64"},
        {"panning envelope level 65",
         [](GoodImage& g) {
             // +202 and +203 are the volume and panning point counts; panning points start at
             // +154, so point 1's level is at +160.
             g.bytes[g.instrument + 203] = 2;
             g.bytes[g.instrument + 154 + 4 * 1 + 2] = 65;
             return g.instrument + 160;
         },
         "instrument 1 panning envelope point 1: level 65 is above 64"},
        {"sustain beyond its points",
         [](GoodImage& g) {
             g.bytes[g.instrument + 210] = 7;
             g.bytes[g.instrument + 204] = 2;
             return g.instrument + 204;
         },
         "instrument 1 volume envelope sustain point 2 is not among its 2 points"},
        {"fade-out too large",
         [](GoodImage& g) {
             // Fade-out is a u16 at +216, and a high byte of 0x80 makes it 32768.
             g.bytes[g.instrument + 217] = 0x80;
             return g.instrument + 216;
         },
         "fade-out 32768"},
        {"stored size disagrees",
         [](GoodImage& g) { set_u32(&g.bytes[g.sample_header], 20); return g.sample_header; }, "stored size 20"},
        {"odd decoded size", [](GoodImage& g) { set_u32(&g.bytes[g.block], 15); return g.block; }, "is odd"},
        {"unknown codec", [](GoodImage& g) { g.bytes[g.block + 8] = 6; return g.block + 8; }, "source format 6"},
        {"decoded size beyond the codec bytes",
         [](GoodImage& g) { set_u32(&g.bytes[g.block], 8 * 2 + 1024 + 2); return g.block; },
         "decoded size 1042 is more than its 8 codec bytes can give (1040 bytes"},
        {"4 GiB from 8 bytes",
         [](GoodImage& g) { set_u32(&g.bytes[g.block], 0xFFFFFFFE); return g.block; }, "decoded size 4294967294"},
        {"sample volume 65",
         [](GoodImage& g) { g.bytes[g.sample_header + 12] = 65; return g.sample_header + 12; },
         "instrument 1 sample 0: volume 65 is above 64"},
        {"loop past the data",
         [](GoodImage& g) { set_u32(&g.bytes[g.sample_header + 8], 9); return g.sample_header + 4; }, "loop 2..9"},
        {"loop backwards",
         [](GoodImage& g) { set_u32(&g.bytes[g.sample_header + 4], 7); return g.sample_header + 4; }, "loop 7..6"},
        {"loop without data",
         [](GoodImage& g) { set_u32(&g.bytes[g.sample_header], 0); return g.sample_header + 4; }, "no data but a loop"},
        {"trailing byte",
         [](GoodImage& g) { g.bytes.push_back(0); return g.bytes.size() - 1; }, "1 bytes are left over"},
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        GoodImage image;
        // breaks both damages the image and says where the fault must be reported.
        const std::size_t offset = c.breaks(image);
        auto fault = check_song_image(image.bytes.data(), image.bytes.size());
        ASSERT_TRUE(fault);
        EXPECT_EQ(fault->offset, offset) << fault->message;
        EXPECT_NE(fault->message.find(c.says), std::string::npos) << fault->message;
    }
}

// A sample may decode to what its codec bytes give and the decoder's 1024
// spare bytes beyond, no more: whole blocks give their samples, a cut ADPCM
// block those of its header and two per byte after it, a cut GSM or
// TrueSpeech block none.
TEST(ImageCheck, DecodedSizeIsBoundedByWhatTheCodecBytesGive)
{
    // Each row gives a codec byte count and the samples it decodes to. largest = 2 × samples +
    // 1024 must pass, and 2 bytes more must fail. Format 0 gives one sample per byte, so 8 bytes
    // allow 16 + 1024 = 1040, as the broken case above expects.
    const struct {
        uint8_t format;
        std::size_t source_bytes;
        uint32_t samples;
    } cases[] = {
        {0, 8, 8},
        {1, 300, 300},
        {2, 256 + 6, 500},
        {2, 256 + 7, 500 + 2},
        {2, 2 * 256, 1000},
        {3, 256 + 3, 505},
        {3, 256 + 10, 505 + 1 + 12},
        {4, 129, 320},
        {4, 130, 640},
        {5, 63, 240},
        {5, 64, 480},
    };
    // Pairs sit on either side of a block edge: for format 4, 129 bytes give 320 samples and 130
    // give 640, so a second block counts only once it is whole.
    for (const auto& c : cases) {
        SCOPED_TRACE("format " + std::to_string(c.format) + ", " + std::to_string(c.source_bytes) + " bytes");
        const uint32_t largest = 2 * c.samples + 1024;
        for (uint32_t decoded_bytes : {largest, largest + 2}) {
            ImageSample sample = sample_of_bytes(std::vector<uint8_t>(c.source_bytes, 0x11), c.format);
            sample.decoded_bytes = decoded_bytes;
            ImageSong song = make_song(1);
            song.instruments = {instrument_with(sample)};
            const std::vector<uint8_t> image = write_song_image(song);
            const auto fault = check_song_image(image.data(), image.size());
            if (decoded_bytes == largest) {
                EXPECT_FALSE(fault) << fault->message;
                continue;
            }
            ASSERT_TRUE(fault);
            // The expected offset is the song header, the 220-byte instrument header and the
            // 17-byte sample header, with no pattern bytes in between.
            const std::size_t block = image_layout::song_header::bytes + 220 + 17;
            EXPECT_EQ(fault->offset, block) << fault->message;
            EXPECT_NE(fault->message.find("more than its"), std::string::npos) << fault->message;
        }
    }
}

TEST(ImageCheck, EveryTruncationIsRefusedWithoutReadingPastTheEnd)
{
    const GoodImage good;
    // Every prefix shorter than the full image, the empty one included, must be refused at an
    // offset no later than its length.
    for (std::size_t length = 0; length < good.bytes.size(); ++length) {
        // A copy of exactly this length lets the sanitizers see any read past it.
        const std::vector<uint8_t> cut(good.bytes.begin(), good.bytes.begin() + length);
        auto fault = check_song_image(cut.data(), cut.size());
        ASSERT_TRUE(fault) << "length " << length;
        EXPECT_LE(fault->offset, length);
    }
}

// Whatever the checker refuses, it refuses with a reason at an offset within
// the file; whatever it accepts, the loader takes and the player renders.
TEST(ImageCheck, RandomDamageIsRefusedWithinTheFileOrPlays)
{
    const GoodImage good;
    audio_configure(44100);
    uint32_t state = 12345;
    // A fixed seed makes every run damage the same bytes in the same order.
    auto next = [&state] { return state = state * 1664525u + 1013904223u; };
    int accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> image = good.bytes;
        // Each round changes one to four bytes, each set from the state's top 8 bits.
        const int changes = 1 + next() % 4;
        for (int i = 0; i < changes; ++i)
            image[next() % image.size()] = static_cast<uint8_t>(next() >> 24);
        // Up to 7 bytes cut off the end, chosen by the high bits: the low bits
        // of this generator repeat with a short period. Erasing, unlike
        // resize, can only shrink, so the compiler sees no growth to warn about.
        const std::size_t cut = (next() >> 24) % 8;
        image.erase(image.end() - static_cast<std::ptrdiff_t>(cut), image.end());
        const auto fault = check_song_image(image.data(), image.size());
        // A refusal must still point inside the damaged image and carry a message.
        if (fault) {
            EXPECT_LE(fault->offset, image.size()) << fault->message;
            EXPECT_FALSE(fault->message.empty()) << "offset " << fault->offset;
            continue;
        }
        ++accepted;
        // An accepted image is loaded, started offline and rendered for one block, and playback is
        // stopped before the next round.
        LoadedSong song(image);
        offline_start(song.get(), 92);
        EXPECT_NE(offline_render_block(), nullptr);
        playback_stop();
    }
    // At least one damaged image must pass the checker, so the loading and rendering path runs at
    // least once.
    EXPECT_GT(accepted, 0) << "no damaged image got through, so the loading side went untried";
}
