// The sound device played through a real sound server, recorded at its sink.
#include "platform/wave_out.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/scoped_environment.h"
#include "tests/support/sound_server.h"

namespace {

constexpr uint32_t rate = 44100;
constexpr int64_t block_frames = 884;
constexpr int64_t blocks_in_ring = 6;
constexpr int64_t ring_frames = block_frames * blocks_in_ring;
constexpr int64_t play_frames = 2 * rate;

// Frame n of the stream: a counter no frame repeats within the test and no
// frame is silent, so the recording aligns on its first sound.
int16_t left_of(int64_t n)
{
    return static_cast<int16_t>(n & 0xFFFF);
}
int16_t right_of(int64_t n)
{
    return static_cast<int16_t>(0x4000 + (n >> 16));
}

// Writes the frames of the stream that start at stream_frame into a block of the ring.
void render(std::vector<int16_t>& ring, int64_t block, int64_t stream_frame)
{
    for (int64_t i = 0; i < block_frames; ++i) {
        ring[2 * (block * block_frames + i)] = left_of(stream_frame + i);
        ring[2 * (block * block_frames + i) + 1] = right_of(stream_frame + i);
    }
}

// As the render thread will: rewrite each block the play position has left
// with what it must play one ring later, then sleep until the device has
// played into the next block. The device must wake the sleeper once it has
// played there, and must never play a block before its rewrite, nor read one
// while it is rewritten.
TEST(WaveOutThroughSoundServer, PlaysTheRewrittenRingBitForBit)
{
    SoundServer server;
    REQUIRE_SOUND_SERVER(server);

    std::vector<int16_t> ring(ring_frames * 2);
    for (int64_t block = 0; block < blocks_in_ring; ++block)
        render(ring, block, block * block_frames);

    uint32_t played = 0;
    std::string said;
    WaveStatus closed;
    {
        ScopedEnvironment client(server.environment());
        WaveOut* handle = nullptr;
        testing::internal::CaptureStderr();
        const WaveStatus opened = wave_out_open(&handle, {WAVE_FORMAT_PCM, 2, rate, rate * 4, 4, 16, 0, {}});
        said = testing::internal::GetCapturedStderr();
        ASSERT_EQ(opened, wave_ok);
        WaveHeader header{reinterpret_cast<unsigned char*>(ring.data()), ring_frames * 4,
                          header_begin_loop | header_end_loop, UINT32_MAX};
        ASSERT_EQ(wave_out_prepare(handle, &header), wave_ok);
        ASSERT_EQ(wave_out_write(handle, &header), wave_ok);

        int64_t next_block = 0;
        int64_t next_stream_frame = ring_frames;
        ASSERT_EQ(wave_out_position(handle, &played), wave_ok);
        while (played / 4 < play_frames) {
            const int64_t cursor = played / 4 % ring_frames / block_frames;
            while (next_block != cursor) {
                render(ring, next_block, next_stream_frame);
                next_stream_frame += block_frames;
                next_block = (next_block + 1) % blocks_in_ring;
            }
            const uint32_t next_block_start = (played / 4 - played / 4 % block_frames + block_frames) * 4;
            ASSERT_EQ(wave_out_wait(handle, next_block_start, 1000), wave_ok);
            ASSERT_EQ(wave_out_position(handle, &played), wave_ok);
            ASSERT_GE(played, next_block_start) << "woken before the device played into the next block";
        }
        EXPECT_EQ(played % 4, 0u);
        ASSERT_EQ(wave_out_reset(handle), wave_ok);
        closed = wave_out_close(handle);
    }
    EXPECT_EQ(closed, wave_ok) << said;
    EXPECT_EQ(said, "");
    server.stop();

    const std::vector<int16_t> recording = server.recording();
    const std::size_t frames = recording.size() / 2;
    std::size_t first = 0;
    while (first < frames && recording[2 * first] == 0 && recording[2 * first + 1] == 0)
        ++first;
    ASSERT_LT(first, frames) << "nothing was heard";
    int64_t heard = 0;
    while (first + heard < frames && recording[2 * (first + heard)] == left_of(heard) &&
           recording[2 * (first + heard) + 1] == right_of(heard))
        ++heard;
    // What was still in the device when it was reset may be lost; no more.
    EXPECT_GE(heard, play_frames - rate / 10);
    EXPECT_LE(heard, played / 4);
    std::size_t silent = first + heard;
    while (silent < frames && recording[2 * silent] == 0 && recording[2 * silent + 1] == 0)
        ++silent;
    // A gap shows the stream going on after silence; a stale block an earlier frame.
    if (silent < frames)
        ADD_FAILURE() << "after " << heard << " frames of the stream and " << silent - first - heard
                      << " of silence came stream frame "
                      << (static_cast<uint16_t>(recording[2 * silent]) |
                          static_cast<int64_t>(recording[2 * silent + 1] - 0x4000) << 16);
}

// A server that goes away while the device plays leaves it keeping time, as
// the silent clock would, so that the render thread goes on.
TEST(WaveOutThroughSoundServer, KeepsTimeOnceTheServerHasGone)
{
    SoundServer server;
    REQUIRE_SOUND_SERVER(server);
    std::vector<int16_t> ring(ring_frames * 2);
    ScopedEnvironment client(server.environment());
    WaveOut* handle = nullptr;
    testing::internal::CaptureStderr();
    ASSERT_EQ(wave_out_open(&handle, {WAVE_FORMAT_PCM, 2, rate, rate * 4, 4, 16, 0, {}}), wave_ok);
    const std::string said = testing::internal::GetCapturedStderr();
    WaveHeader header{reinterpret_cast<unsigned char*>(ring.data()), ring_frames * 4,
                      header_begin_loop | header_end_loop, UINT32_MAX};
    ASSERT_EQ(wave_out_prepare(handle, &header), wave_ok);
    ASSERT_EQ(wave_out_write(handle, &header), wave_ok);
    server.stop();

    // Two seconds' worth, asked for a block at a time, as the render thread does.
    uint32_t played = 0;
    ASSERT_EQ(wave_out_position(handle, &played), wave_ok);
    const uint32_t last = played + 2 * rate * 4;
    while (static_cast<int32_t>(played - last) < 0) {
        const uint32_t asked = played + block_frames * 4;
        ASSERT_EQ(wave_out_wait(handle, asked, 2000), wave_ok);
        ASSERT_EQ(wave_out_position(handle, &played), wave_ok);
        ASSERT_GE(static_cast<int32_t>(played - asked), 0) << "the count stopped at " << played;
    }
    EXPECT_EQ(wave_out_reset(handle), wave_ok);
    EXPECT_EQ(wave_out_close(handle), wave_ok) << "a sound device did open: " << said;
}

}  // namespace
