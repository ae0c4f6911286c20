/*
 * Tests the audio output while no sound device can be opened. Opening prints a one-line failure
 * and closing reports an error. Block and ring sizes come from the rate, and a prepared ring is
 * described by a looping wave header whose play position advances in bytes. Reopening closes the
 * previous device first.
 */
#include "output/audio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "tests/support/alsa_configuration.h"

namespace {

using namespace std::chrono_literals;

// Every test leaves the device closed, as the program does.
class AudioWithoutDevice : public testing::Test {
protected:
    // The audio state is one global object, so every test closes it to keep the next test's open
    // from starting on a live device.
    void TearDown() override { audio_close(); }

    // Captures standard error so the expected failure line does not clutter output; the captured
    // text is discarded.
    void open_quietly(uint32_t rate)
    {
        testing::internal::CaptureStderr();
        audio_open(rate);
        testing::internal::GetCapturedStderr();
    }

    // Members are destroyed after TearDown, so this stays in place through the final close.
    NoSoundDevice no_device;
};

TEST_F(AudioWithoutDevice, OpensWithOneLineOnStandardErrorAndClosesWithAFailure)
{
    testing::internal::CaptureStderr();
    audio_open(44100);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("no audio device could be opened"), std::string::npos);
    // The only newline is the last character, so exactly one line was printed.
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
    EXPECT_NE(audio_close(), 0);
}

TEST_F(AudioWithoutDevice, DescribesTheStreamAndTheRingAt44100)
{
    open_quietly(44100);
    EXPECT_EQ(audio.sample_rate, 44100u);
    EXPECT_EQ(audio.wave_format.format_tag, WAVE_FORMAT_PCM);
    EXPECT_EQ(audio.wave_format.channels, 2);
    EXPECT_EQ(audio.wave_format.samples_per_second, 44100u);
    // 44100 frames times 4 bytes (two 16-bit channels) gives 176400.
    EXPECT_EQ(audio.wave_format.average_bytes_per_second, 176400u);
    EXPECT_EQ(audio.wave_format.block_align, 4);
    EXPECT_EQ(audio.wave_format.bits_per_sample, 16);
    EXPECT_EQ(audio.seconds_per_sample, static_cast<float>(1.0 / 44100));
    // 20 ms at 44100 Hz is 882 frames, rounded up to a multiple of 4 gives 884, and six blocks
    // give 5304.
    EXPECT_EQ(audio.block_frames, 884);
    EXPECT_EQ(audio.ring_frames, 5304);
    EXPECT_EQ(audio.blocks_in_ring, 6);
}

TEST_F(AudioWithoutDevice, SizesBlocksAndRingFromTheRate)
{
    struct Case {
        uint32_t rate;
        int32_t block_frames;
    };
    // 20 ms in whole frames, rounded up to a multiple of 4.
    for (const Case& c : {Case{8000, 160}, Case{11025, 220}, Case{22050, 444}, Case{44100, 884},
                          Case{48000, 960}, Case{96000, 1920}}) {
        open_quietly(c.rate);
        EXPECT_EQ(audio.block_frames, c.block_frames) << c.rate;
        EXPECT_EQ(audio.ring_frames, 6 * c.block_frames) << c.rate;
        EXPECT_EQ(audio.blocks_in_ring, 6) << c.rate;
        EXPECT_EQ(audio.seconds_per_sample, static_cast<float>(1.0 / c.rate)) << c.rate;
    }
}

TEST_F(AudioWithoutDevice, PlaysTheRingLoopedUntilClosed)
{
    open_quietly(44100);
    std::vector<int16_t> ring(audio.ring_frames * 2);
    prepare_ring(ring.data(), audio.ring_frames * 4);
    EXPECT_EQ(audio.wave_header.data, reinterpret_cast<unsigned char*>(ring.data()));
    // 5304 frames times 4 bytes gives 21216.
    EXPECT_EQ(audio.wave_header.buffer_length, 21216u);
    EXPECT_EQ(audio.wave_header.flags, header_begin_loop | header_end_loop | header_prepared);
    // The largest 32-bit loop count keeps the ring repeating until it is stopped.
    EXPECT_EQ(audio.wave_header.loops, 4294967295u);

    const auto before_start = std::chrono::steady_clock::now();
    start_ring();
    uint32_t played = 0;
    query_play_position(&played);
    const auto since_start = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - before_start);
    // No more than the real time since the start, in whole frames at 44100 Hz.
    EXPECT_LE(played, static_cast<uint32_t>(since_start.count() * 44100 / 1000000 * 4) + 4);
    std::this_thread::sleep_for(130ms);
    query_play_position(&played);
    // 130 ms at 44100 Hz is about 5733 frames, more than the 5304 in the ring, so the position
    // counts past the ring's length rather than wrapping.
    EXPECT_GE(played, audio.wave_header.buffer_length);

    // Released while it still plays: the device refuses, the mark goes anyway.
    unprepare_ring();
    EXPECT_EQ(audio.wave_header.flags, header_begin_loop | header_end_loop | header_in_queue);
    uint32_t later = 0;
    query_play_position(&later);
    // The play position never moves backward.
    EXPECT_GE(later, played);

    EXPECT_NE(audio_close(), 0);
    // Closing leaves the header marked done and no longer queued.
    EXPECT_EQ(audio.wave_header.flags & (header_in_queue | header_done), header_done);
}

TEST_F(AudioWithoutDevice, OpeningAgainClosesTheDeviceFirst)
{
    open_quietly(44100);
    std::vector<int16_t> ring(audio.ring_frames * 2);
    prepare_ring(ring.data(), audio.ring_frames * 4);
    start_ring();
    open_quietly(22050);
    // Opening again finishes the old ring's header, as a close would.
    EXPECT_EQ(audio.wave_header.flags & (header_in_queue | header_done), header_done);
    uint32_t played = 77;
    query_play_position(&played);
    EXPECT_EQ(played, 0u) << "the new device plays nothing yet";
}

TEST(AudioNeverOpened, CloseFailsAndPositionsStayUntouched)
{
    uint32_t played = 77;
    query_play_position(&played);
    // With nothing open, the value passed in is left as it was.
    EXPECT_EQ(played, 77u);
    EXPECT_EQ(audio_close(), static_cast<int>(wave_invalid_handle));
}

}  // namespace
