// The embedded song has the structure the player was made for; walking it
// header by header checks every fact of that structure.
#include <gtest/gtest.h>

#include "output/audio.h"
#include "replay/sequencer.h"
#include "song/bytes.h"
#include "song/image_check.h"
#include "song/packed_cell.h"
#include "tests/support/embedded_image.h"
#include "tests/support/song_builder.h"
#include "tests/support/temp_folder.h"

namespace {

// Tallies from walking the image; end is the offset just past the last part read, which must equal
// the image size.
struct Walk {
    int patterns_of_64 = 0;
    int patterns_of_80 = 0;
    int samples_with_data = 0;
    int samples_without_data = 0;
    std::size_t end = 0;
};

Walk walk_embedded_song()
{
    Walk walk;
    const uint8_t* image = embedded_image().data();
    // Header bytes 6, 7 and 8 hold the channel, pattern and instrument counts, and the first u32
    // is the header size, so patterns start at that offset.
    const uint8_t channels = image[6];
    std::size_t at = read_u32(image);
    for (int pattern = 0; pattern < image[7]; ++pattern) {
        // Each pattern header is 7 bytes: its size, the row count minus one at +4, and the packed
        // byte count at +5.
        EXPECT_EQ(read_u32(image + at), 7u) << "pattern " << pattern;
        const int rows = image[at + 4] + 1;
        const std::size_t packed = read_u16(image + at + 5);
        walk.patterns_of_64 += rows == 64;
        walk.patterns_of_80 += rows == 80;
        at += 7;
        const uint8_t* cells = image + at;
        const uint8_t* p = cells;
        PatternCell cell;
        // Unpacking rows × channels cells must use exactly the packed count, or every later offset
        // in the walk would be off.
        for (int i = 0; i < rows * channels; ++i)
            p = unpack_cell(p, &cell);
        EXPECT_EQ(std::size_t(p - cells), packed) << "pattern " << pattern;
        at += packed;
    }
    for (int instrument = 0; instrument < image[8]; ++instrument) {
        SCOPED_TRACE("instrument " + std::to_string(instrument + 1));
        // A 220-byte instrument header holding one sample, then its 17-byte sample header: stored
        // size, loop start, loop end, and type at byte 14.
        EXPECT_EQ(read_u32(image + at), 220u);
        EXPECT_EQ(read_u16(image + at + 4), 1u);
        const uint8_t* sample = image + at + 220;
        const uint32_t stored = read_u32(sample);
        const uint32_t loop_start = read_u32(sample + 4);
        const uint32_t loop_end = read_u32(sample + 8);
        const uint8_t type = sample[14];
        at += 220 + 17;
        // A sample without data has no block after its header and must have no loop.
        if (!stored) {
            ++walk.samples_without_data;
            EXPECT_EQ(loop_start, 0u);
            EXPECT_EQ(loop_end, 0u);
            continue;
        }
        ++walk.samples_with_data;
        const uint8_t* block = image + at;
        // The block's 11-byte header begins with the decoded and source sizes, so stored is 11
        // more than source.
        const uint32_t decoded = read_u32(block);
        const uint32_t source = read_u32(block + 4);
        EXPECT_EQ(stored, 11 + source);
        EXPECT_EQ(block[8], 0) << "A-law";
        EXPECT_EQ(block[9], 0) << "crossfade";
        EXPECT_EQ(block[10], 0) << "gain";
        EXPECT_EQ(decoded, 2 * source) << "one A-law byte a sample";
        EXPECT_TRUE((type & 3) == 0 || (type & 3) == 1) << "no loop or a forward loop";
        EXPECT_LE(loop_start, loop_end);
        // The bound is decoded / 2, so loop points count 2-byte decoded samples.
        EXPECT_LE(loop_end, decoded / 2);
        at += stored;
    }
    walk.end = at;
    return walk;
}

}  // namespace

TEST(EmbeddedSong, HeaderAndOrders)
{
    const std::vector<uint8_t>& image = embedded_image();
    ASSERT_EQ(image.size(), 26977u);
    // 267 is the 11 header bytes plus 256 order bytes, which is why orders start at byte 11.
    EXPECT_EQ(read_u32(image.data()), 267u);
    const uint8_t expected[] = {20, 0, 8, 19, 31, 5, 129};  // length, restart, channels, patterns,
                                                            // instruments, speed, BPM
    for (std::size_t i = 0; i < sizeof expected; ++i)
        EXPECT_EQ(image[4 + i], expected[i]) << "header byte " << 4 + i;
    // All 256 order slots are read; those past the song length of 20 must be 0.
    for (int order = 0; order < 256; ++order)
        EXPECT_EQ(image[11 + order], order < 20 ? order : 0) << "order " << order;
}

TEST(EmbeddedSong, WalksExactlyToItsEnd)
{
    const std::vector<uint8_t>& image = embedded_image();
    ASSERT_EQ(image.size(), 26977u);
    const Walk walk = walk_embedded_song();
    EXPECT_EQ(walk.patterns_of_64, 18);
    EXPECT_EQ(walk.patterns_of_80, 1);
    EXPECT_EQ(walk.samples_with_data, 14);
    EXPECT_EQ(walk.samples_without_data, 17);
    EXPECT_EQ(walk.end, image.size());
    EXPECT_FALSE(check_song_image(image.data(), image.size()));
}

// The program carries the image packed: unpacked, it is the committed image
// byte for byte, and packing took most of it away.
TEST(EmbeddedSong, UnpacksToTheCommittedImage)
{
    // SOURCE_DIR names the source tree at build time, so this compares against the file on disk.
    EXPECT_TRUE(embedded_image() == read_bytes(SOURCE_DIR "/assets/song.img"));
    EXPECT_LT(embedded_song().packed_size, embedded_song().image_size / 3);
}

// The banner promises "Approx time: 1.19": the sequencer, with the song's own
// speed changes, pattern delay and break, takes that long to come back to the
// start.
TEST(EmbeddedSong, FirstPassLastsOneMinuteNineteen)
{
    audio_configure(44100);
    LoadedSong song(embedded_image());
    song_start(song.get(), starting_global_volume);
    int64_t frames = 0;
    bool at_last_order = false;
    // The 10000-tick cap ends the loop if the song never comes back. The break comes before that
    // tick's frames are added, so the tick that lands on the restart order is not counted; 79 to
    // 80 seconds means 3483900 to 3528000 frames.
    for (int tick = 0; tick < 10000; ++tick) {
        song_tick(song.get());
        if (at_last_order && song->order_position == song->restart_position)
            break;
        at_last_order |= song->order_position == song->song_length - 1;
        frames += song->samples_per_tick;
    }
    EXPECT_GE(frames, 79 * 44100);
    EXPECT_LT(frames, 80 * 44100);
}
