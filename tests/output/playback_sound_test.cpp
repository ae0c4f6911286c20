// Pausing and resuming through a real sound server: what the server hears is
// the offline render with a gap of silence in it, nothing lost or repeated
// around the gap.
#include "output/playback.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "output/audio.h"
#include "replay/sequencer.h"
#include "song/song.h"
#include "song/song_image.h"
#include "tests/support/embedded_render.h"
#include "tests/support/engine_reset.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/sound_server.h"

namespace {

using namespace std::chrono_literals;
using Stream = std::vector<int16_t>;  // interleaved stereo, left first

constexpr std::size_t rate = 44100;

bool silent(const Stream& stream, std::size_t frame)
{
    return stream[2 * frame] == 0 && stream[2 * frame + 1] == 0;
}

bool same_frame(const Stream& a, std::size_t frame_a, const Stream& b, std::size_t frame_b)
{
    return a[2 * frame_a] == b[2 * frame_b] && a[2 * frame_a + 1] == b[2 * frame_b + 1];
}

std::size_t next_sound(const Stream& stream, std::size_t frame)
{
    while (frame < stream.size() / 2 && silent(stream, frame))
        ++frame;
    return frame;
}

TEST(PlaybackThroughSoundServer, PauseLeavesAGapOfSilenceAndLosesOrRepeatsNothing)
{
    SoundServer server;
    REQUIRE_SOUND_SERVER(server);
    reset_engine();
    {
        ScopedEnvironment client(server.environment());
        audio_open(rate);
    }
    Song* song = song_load(SongImage);
    ASSERT_TRUE(playback_start(song, starting_global_volume));
    std::this_thread::sleep_for(1500ms);
    playback_pause();
    std::this_thread::sleep_for(700ms);
    playback_resume();
    std::this_thread::sleep_for(1500ms);
    wait_while_rendering();
    playback_stop();
    song_free(song);
    EXPECT_EQ(audio_close(), 0);
    server.stop();

    const Stream recording = server.recording();
    const std::size_t recorded = recording.size() / 2;
    const Stream rendered = render_embedded_song(2 * recorded);
    // Both begin with the song's first sound.
    std::size_t heard = next_sound(recording, 0);
    std::size_t stream = next_sound(rendered, 0);
    ASSERT_LT(heard, recorded) << "nothing was heard";
    while (heard < recorded && same_frame(recording, heard, rendered, stream)) {
        ++heard;
        ++stream;
    }
    EXPECT_GE(stream, rate) << "the stream broke off before the pause";
    EXPECT_LE(stream, 2 * rate) << "the pause was not heard";

    // The gap: silence where the stream has sound, then the stream on from
    // where it stopped.
    const std::size_t heard_again = next_sound(recording, heard);
    const std::size_t stream_again = next_sound(rendered, stream);
    ASSERT_LT(heard_again, recorded) << "nothing was heard after the pause";
    const std::size_t gap = (heard_again - heard) - (stream_again - stream);
    EXPECT_GE(gap, rate / 2) << "the gap is " << gap << " frames";
    std::size_t matching = 0;
    while (heard_again + matching < recorded &&
           same_frame(recording, heard_again + matching, rendered, stream_again + matching))
        ++matching;
    EXPECT_GE(matching, rate) << "the stream after the pause differs from frame " << matching
                              << " on: a lost, repeated or clicking block";
}

}  // namespace
