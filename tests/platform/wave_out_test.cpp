/*
 * Tests the wave output device with a NoSoundDevice member held for the whole test, where opening
 * still succeeds but only a silent clock plays. After a looped, prepared ring header is written,
 * the byte position counts up at the real rate from the moment of the write and runs past the
 * ring's end. wait sleeps until a position is reached or the timeout passes. pause holds the count
 * and restart resumes from it. reset zeroes the count and marks the header done. close then
 * reports wave_no_device. Other tests check refused formats and headers, a second open, and calls
 * on null or closed handles.
 */
#include "platform/wave_out.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "tests/support/alsa_configuration.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr uint32_t rate = 44100;
// 5304 stereo 16-bit frames of 4 bytes each, 21216 bytes; 5304 is 6 blocks of 884 frames.
constexpr uint32_t ring_bytes = 5304 * 4;
// Stereo 16-bit PCM at 44100 Hz, 4 bytes per frame and 176400 bytes per second; the device refuses
// a mono variant of it.
constexpr WaveFormat stereo_format{WAVE_FORMAT_PCM, 2, rate, rate * 4, 4, 16, 0, {}};

// Bytes played in a span of real time at the device's rate, whole frames.
uint32_t bytes_in(Clock::duration span)
{
    // Microseconds are turned into frames with truncation before multiplying by 4, so the result
    // is always whole frames. For example, 150 ms gives 150000 * 44100 / 1000000 = 6615 frames,
    // which is 26460 bytes.
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(span).count() * rate /
                                 1000000 * 4);
}

class SilentClock : public testing::Test {
protected:
    // Runs on whatever handle the test left, including null or one the test already closed.
    void TearDown() override { wave_out_close(handle); }

    WaveHeader looped_header()
    {
        // The header covers the whole ring, marked as both loop start and loop end with a loop
        // count of UINT32_MAX.
        return {ring.data(), ring_bytes, header_begin_loop | header_end_loop, UINT32_MAX};
    }

    // Opens the device, without its line on standard error, and prepares the ring.
    void open_with_ring(WaveHeader* header)
    {
        // The open prints a line explaining the silent fallback, and it is captured here only to
        // keep it out of the test output.
        testing::internal::CaptureStderr();
        ASSERT_EQ(wave_out_open(&handle, stereo_format), wave_ok);
        testing::internal::GetCapturedStderr();
        *header = looped_header();
        ASSERT_EQ(wave_out_prepare(handle, header), wave_ok);
    }

    // Declared before the handle, so it is in place before any open in a test body.
    NoSoundDevice no_device;
    std::vector<unsigned char> ring = std::vector<unsigned char>(ring_bytes);
    WaveOut* handle = nullptr;
};

TEST_F(SilentClock, OpensWithOneLineSayingWhy)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(wave_out_open(&handle, stereo_format), wave_ok);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("no audio device could be opened (ALSA \"default\": "), std::string::npos) << said;
    // Exactly one line: the first newline is the last character.
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
    EXPECT_NE(handle, nullptr);
}

TEST_F(SilentClock, PlaysTheRingAtTheRealRateAcrossItsLoop)
{
    WaveHeader header;
    ASSERT_NO_FATAL_FAILURE(open_with_ring(&header));

    // Starting at 1 shows that the position call really stored 0.
    uint32_t played = 1;
    ASSERT_EQ(wave_out_position(handle, &played), wave_ok);
    EXPECT_EQ(played, 0u) << "nothing plays before the write";

    const Clock::time_point before_write = Clock::now();
    ASSERT_EQ(wave_out_write(handle, &header), wave_ok);
    const Clock::time_point after_write = Clock::now();
    EXPECT_EQ(header.flags & header_in_queue, header_in_queue);
    ASSERT_EQ(wave_out_position(handle, &played), wave_ok);
    // Right after the write the count cannot exceed the time since just before it, plus one frame
    // of rounding.
    EXPECT_LT(played, bytes_in(Clock::now() - before_write) + 4);

    std::this_thread::sleep_for(150ms);
    const Clock::time_point before_query = Clock::now();
    ASSERT_EQ(wave_out_position(handle, &played), wave_ok);
    const Clock::time_point after_query = Clock::now();
    // The count is bracketed by the real time elapsed. After 150 ms it is at least about 26460
    // bytes, more than the ring's 21216, so it must not wrap at the ring's end.
    EXPECT_GE(played, bytes_in(before_query - after_write));
    EXPECT_LE(played, bytes_in(after_query - before_write) + 4);
    EXPECT_GT(played, ring_bytes) << "the count goes on past the ring's end";
    EXPECT_EQ(played % 4, 0u);

    // A header still in the queue cannot be unprepared and stays prepared.
    EXPECT_EQ(wave_out_unprepare(handle, &header), wave_still_playing);
    EXPECT_EQ(header.flags & header_prepared, header_prepared);

    // Reset takes the header out of the queue, marks it done, and zeroes the count.
    ASSERT_EQ(wave_out_reset(handle), wave_ok);
    EXPECT_EQ(header.flags & (header_in_queue | header_done), header_done);
    ASSERT_EQ(wave_out_position(handle, &played), wave_ok);
    EXPECT_EQ(played, 0u);
    EXPECT_EQ(wave_out_unprepare(handle, &header), wave_ok);
    EXPECT_EQ(header.flags & header_prepared, 0u);

    // The silent device reports its close as wave_no_device, and the handle is invalid afterwards.
    EXPECT_EQ(wave_out_close(handle), wave_no_device) << "a silent close is not a success";
    EXPECT_EQ(wave_out_position(handle, &played), wave_invalid_handle);
}

// The render thread sleeps until the device has played into the next block.
TEST_F(SilentClock, WaitsUntilItHasPlayedThePositionAskedFor)
{
    WaveHeader header;
    ASSERT_NO_FATAL_FAILURE(open_with_ring(&header));
    uint32_t played = 1;
    // Before any write, the wait just sleeps for its timeout and still succeeds, leaving the count
    // at 0.
    EXPECT_EQ(wave_out_wait(handle, 4, 1), wave_ok) << "nothing plays: it only sleeps";
    ASSERT_EQ(wave_out_position(handle, &played), wave_ok);
    EXPECT_EQ(played, 0u);

    ASSERT_EQ(wave_out_write(handle, &header), wave_ok);
    // Bytes ahead of the position: one already played, the position itself,
    // a partial frame, a block, and past the ring's end.
    for (const int32_t ahead : {-4, 0, 2, 884 * 4, static_cast<int32_t>(ring_bytes) + 4}) {
        ASSERT_EQ(wave_out_position(handle, &played), wave_ok);
        const uint32_t asked = played + static_cast<uint32_t>(ahead);
        ASSERT_EQ(wave_out_wait(handle, asked, 10000), wave_ok);
        ASSERT_EQ(wave_out_position(handle, &played), wave_ok);
        EXPECT_GE(static_cast<int32_t>(played - asked), 0) << ahead << " bytes ahead: " << played << " of " << asked;
    }
    // Far ahead: back after the longest wait, long before the clock is there.
    const uint32_t far_ahead = played + bytes_in(10s);
    // A timeout still returns wave_ok, so the caller has to compare the position itself.
    EXPECT_EQ(wave_out_wait(handle, far_ahead, 1), wave_ok);
    ASSERT_EQ(wave_out_position(handle, &played), wave_ok);
    EXPECT_LT(static_cast<int32_t>(played - far_ahead), 0);
}

// A pause holds the position; the restart counts on from it, and a wait while
// paused only sleeps.
TEST_F(SilentClock, StandsStillWhilePausedAndPlaysOnFromThere)
{
    WaveHeader header;
    ASSERT_NO_FATAL_FAILURE(open_with_ring(&header));
    ASSERT_EQ(wave_out_write(handle, &header), wave_ok);
    std::this_thread::sleep_for(30ms);
    ASSERT_EQ(wave_out_pause(handle), wave_ok);
    uint32_t at_pause = 0;
    ASSERT_EQ(wave_out_position(handle, &at_pause), wave_ok);
    // 30 ms of play must have moved the count before the pause.
    EXPECT_GT(at_pause, 0u);
    // While paused, the wait returns after its timeout without the count moving.
    EXPECT_EQ(wave_out_wait(handle, at_pause + 4, 60), wave_ok);
    uint32_t played = 0;
    ASSERT_EQ(wave_out_position(handle, &played), wave_ok);
    EXPECT_EQ(played, at_pause);
    EXPECT_EQ(wave_out_pause(handle), wave_ok) << "a second pause changes nothing";
    ASSERT_EQ(wave_out_position(handle, &played), wave_ok);
    EXPECT_EQ(played, at_pause);

    const Clock::time_point before_restart = Clock::now();
    ASSERT_EQ(wave_out_restart(handle), wave_ok);
    std::this_thread::sleep_for(30ms);
    ASSERT_EQ(wave_out_position(handle, &played), wave_ok);
    // The count resumes from the paused value, at least bytes_in(30ms) = 1323 frames = 5292 bytes
    // on.
    EXPECT_GE(played, at_pause + bytes_in(30ms));
    EXPECT_LE(played, at_pause + bytes_in(Clock::now() - before_restart) + 4);
}

TEST_F(SilentClock, RefusesWhatItCannotPlay)
{
    testing::internal::CaptureStderr();
    WaveFormat mono = stereo_format;
    mono.channels = 1;
    // A refused open leaves the handle null.
    EXPECT_EQ(wave_out_open(&handle, mono), wave_invalid_parameter);
    EXPECT_EQ(handle, nullptr);
    ASSERT_EQ(wave_out_open(&handle, stereo_format), wave_ok);
    WaveOut* second = nullptr;
    EXPECT_EQ(wave_out_open(&second, stereo_format), wave_already_open);
    testing::internal::GetCapturedStderr();

    WaveHeader header = looped_header();
    // A header that was never prepared cannot be written.
    EXPECT_EQ(wave_out_write(handle, &header), wave_unprepared);
    WaveHeader once = looped_header();
    // A header marked only as loop start is refused even when prepared.
    once.flags = header_begin_loop;
    ASSERT_EQ(wave_out_prepare(handle, &once), wave_ok);
    EXPECT_EQ(wave_out_write(handle, &once), wave_invalid_parameter);
    WaveHeader ragged = looped_header();
    // A length that is not a whole number of 4-byte frames is refused.
    ragged.buffer_length = ring_bytes - 2;
    ASSERT_EQ(wave_out_prepare(handle, &ragged), wave_ok);
    EXPECT_EQ(wave_out_write(handle, &ragged), wave_invalid_parameter);

    ASSERT_EQ(wave_out_prepare(handle, &header), wave_ok);
    ASSERT_EQ(wave_out_write(handle, &header), wave_ok);
    WaveHeader another = looped_header();
    ASSERT_EQ(wave_out_prepare(handle, &another), wave_ok);
    // While one header plays, a second write is refused.
    EXPECT_EQ(wave_out_write(handle, &another), wave_still_playing);
}

// A handle that never opened, or whose device was closed, changes nothing.
TEST_F(SilentClock, CallsWithoutAnOpenDeviceFailWithoutEffect)
{
    testing::internal::CaptureStderr();
    WaveOut* closed = nullptr;
    ASSERT_EQ(wave_out_open(&closed, stereo_format), wave_ok);
    // The silent close reports wave_no_device, which leaves a handle that is no longer open.
    ASSERT_EQ(wave_out_close(closed), wave_no_device);
    testing::internal::GetCapturedStderr();

    for (WaveOut* stale : {static_cast<WaveOut*>(nullptr), closed}) {
        WaveHeader header = looped_header();
        // The sentinel shows that the failing position call stores nothing.
        uint32_t played = 12345;
        EXPECT_EQ(wave_out_prepare(stale, &header), wave_invalid_handle);
        EXPECT_EQ(header.flags & header_prepared, 0u);
        // Marking the header prepared means the write and unprepare calls below fail only because
        // of the handle, not because of the header.
        header.flags |= header_prepared;
        EXPECT_EQ(wave_out_write(stale, &header), wave_invalid_handle);
        EXPECT_EQ(wave_out_position(stale, &played), wave_invalid_handle);
        EXPECT_EQ(played, 12345u);
        EXPECT_EQ(wave_out_wait(stale, played, 1), wave_invalid_handle);
        EXPECT_EQ(wave_out_unprepare(stale, &header), wave_invalid_handle);
        // The failed unprepare leaves the flags exactly as they were set.
        EXPECT_EQ(header.flags, header_begin_loop | header_end_loop | header_prepared);
        EXPECT_EQ(wave_out_pause(stale), wave_invalid_handle);
        EXPECT_EQ(wave_out_restart(stale), wave_invalid_handle);
        EXPECT_EQ(wave_out_reset(stale), wave_invalid_handle);
        EXPECT_EQ(wave_out_close(stale), wave_invalid_handle);
    }
}

}  // namespace
