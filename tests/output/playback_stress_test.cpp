// Many starts and stops of real-time playback, on the silent clock device and
// on ALSA's null PCM: the thread may be stopped before it has run, while it
// sleeps or while it renders. The thread-sanitizer build runs this file alone.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "output/audio.h"
#include "output/playback.h"
#include "replay/sequencer.h"
#include "song/song.h"
#include "tests/support/alsa_configuration.h"
#include "tests/support/embedded_image.h"

namespace {

// `silent`: the device is the silent clock, which says so when it opens and closes.
template <class Device>
void start_and_stop_many_times(bool silent)
{
    constexpr int cycles = 60;
    Device device;
    testing::internal::CaptureStderr();
    audio_open(44100);
    Song* song = song_load(embedded_image().data());
    for (int cycle = 0; cycle < cycles; ++cycle) {
        playback_start(song, starting_global_volume);
        // From no time at all (the thread may not have begun) to a few polls.
        std::this_thread::sleep_for(std::chrono::milliseconds(cycle % 7 * 4));
        wait_while_rendering();
        playback_stop();
        ASSERT_EQ(playback.mix_buffer, nullptr) << cycle;
        ASSERT_EQ(position_time(song), 0) << cycle;
        // The device keeps looping the ring until it is closed.
        audio_open(44100);
    }
    song_free(song);
    EXPECT_EQ(audio_close() != 0, silent);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find("no audio device could be opened") != std::string::npos, silent) << said;
}

TEST(PlaybackStress, StartsAndStopsCleanlyManyTimesOnTheSilentClock)
{
    start_and_stop_many_times<NoSoundDevice>(true);
}

TEST(PlaybackStress, StartsAndStopsCleanlyManyTimesOnAlsasNullPcm)
{
    start_and_stop_many_times<NullSoundDevice>(false);
}

}  // namespace
