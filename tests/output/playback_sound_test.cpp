// Pausing and resuming through a real sound server: what the server hears is
// the offline render with a gap of silence in it, nothing lost or repeated
// around the gap.
#include "output/playback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "output/audio.h"
#include "replay/sequencer.h"
#include "song/song.h"
#include "tests/support/embedded_render.h"
#include "tests/support/engine_reset.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/sound_server.h"
#include "tests/support/embedded_image.h"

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

// The embedded song playing to a private sound server, until finish().
class PlaybackThroughSoundServer : public testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_SOUND_SERVER(server);
        reset_engine();
        {
            ScopedEnvironment client(server.environment());
            audio_open(rate);
        }
        song = song_load(embedded_image().data());
        ASSERT_TRUE(playback_start(song, starting_global_volume));
    }

    // Stops playing; the server's recording is then complete.
    void finish()
    {
        wait_while_rendering();
        playback_stop();
        song_free(song);
        EXPECT_EQ(audio_close(), 0);
        server.stop();
    }

    SoundServer server;
    Song* song = nullptr;
};

TEST_F(PlaybackThroughSoundServer, PauseLeavesAGapOfSilenceAndLosesOrRepeatsNothing)
{
    std::this_thread::sleep_for(1500ms);
    playback_pause();
    std::this_thread::sleep_for(700ms);
    playback_resume();
    std::this_thread::sleep_for(1500ms);
    finish();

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

// The position queries follow what the server plays, not what it has been
// handed: ALSA and the server hold 100 ms or more, five blocks and more.
TEST_F(PlaybackThroughSoundServer, PositionQueriesReportTheBlockTheServerPlays)
{
    struct Moment {
        int32_t shown_ms;
        std::size_t recorded_frames;
    };
    std::vector<Moment> moments;
    std::this_thread::sleep_for(500ms);
    for (int look = 0; look < 60; ++look) {
        const int32_t shown = position_time(song);
        moments.push_back({shown, server.recorded_frames()});
        std::this_thread::sleep_for(37ms);
    }
    finish();

    // The offline render's block reports say which block a time shown belongs to.
    reset_engine();
    audio_configure(rate);
    Song* offline = song_load(embedded_image().data());
    offline_start(offline, starting_global_volume);
    std::vector<int32_t> block_end_ms;
    Stream rendered;
    for (int block = 0; block < 300; ++block) {
        const int32_t ring_block = playback.render_block_index;
        const int16_t* pcm = offline_render_block();
        rendered.insert(rendered.end(), pcm, pcm + 2 * audio.block_frames);
        const int32_t end_ms = playback.position_ring[ring_block].elapsed_ms;  // a packed field, copied
        block_end_ms.push_back(end_ms);
    }
    playback_stop();
    song_free(offline);

    const Stream recording = server.recording();
    // Frame f of the recording is frame f - offset of the song.
    const auto offset =
        static_cast<std::ptrdiff_t>(next_sound(recording, 0)) - static_cast<std::ptrdiff_t>(next_sound(rendered, 0));
    // How far the frame heard at each look was past the start of the block
    // shown then. The recorder writes up to 20 ms late, and the looks at the
    // position and at the recording are moments apart; on a busy machine a
    // look now and then comes late, so most looks, and the middle one, must
    // be within a block of the block shown.
    const auto block_frames = static_cast<std::ptrdiff_t>(audio.block_frames);
    const std::ptrdiff_t slack = static_cast<std::ptrdiff_t>(rate) * 25 / 1000;
    std::vector<std::ptrdiff_t> past_start;
    for (const Moment& moment : moments) {
        const auto block = std::find(block_end_ms.begin(), block_end_ms.end(), moment.shown_ms) - block_end_ms.begin();
        ASSERT_LT(block, static_cast<std::ptrdiff_t>(block_end_ms.size())) << moment.shown_ms << " ms";
        past_start.push_back(static_cast<std::ptrdiff_t>(moment.recorded_frames) - offset - block * block_frames);
    }
    const auto within = [&](std::ptrdiff_t frames) { return frames >= -block_frames - slack && frames <= 2 * block_frames; };
    std::string looks;
    for (const std::ptrdiff_t frames : past_start)
        looks += " " + std::to_string(frames * 1000 / static_cast<std::ptrdiff_t>(rate));
    std::sort(past_start.begin(), past_start.end());
    EXPECT_TRUE(within(past_start[past_start.size() / 2])) << "ms heard past the shown block's start:" << looks;
    const auto close = std::count_if(past_start.begin(), past_start.end(), within);
    EXPECT_GE(close * 4, static_cast<std::ptrdiff_t>(past_start.size()) * 3)
        << "ms heard past the shown block's start:" << looks;
}

}  // namespace
