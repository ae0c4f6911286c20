// Many starts and stops of real-time playback on the silent clock device: the
// thread may be stopped before it has run, while it sleeps or while it renders.
// The thread-sanitizer build runs this file alone.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "output/audio.h"
#include "output/playback.h"
#include "replay/sequencer.h"
#include "song/song.h"
#include "song/song_image.h"
#include "tests/support/no_sound_device.h"

namespace {

TEST(PlaybackStress, StartsAndStopsCleanlyManyTimes)
{
    constexpr int cycles = 60;
    NoSoundDevice no_device;
    testing::internal::CaptureStderr();
    audio_open(44100);
    Song* song = song_load(SongImage);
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
    EXPECT_NE(audio_close(), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("no audio device could be opened"), std::string::npos) << said;
}

}  // namespace
