#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "mixer/mixer.h"
#include "output/audio.h"
#include "replay/sequencer.h"
#include "song/song_image.h"
#include "tests/support/song_builder.h"

namespace {

// Renders the first blocks of the embedded song offline, block by block as the
// player does: a tick whenever the last one has no frames left, the mix in
// stretches up to the next tick or the block's end, then 16-bit samples.
std::vector<int16_t> render_embedded_song(int blocks)
{
    audio_configure(44100);
    LoadedSong song(std::vector<uint8_t>(SongImage, SongImage + SongImageSize));
    song_start(song.get(), starting_global_volume);
    std::vector<float> mix(static_cast<std::size_t>(audio.block_frames) * 2);
    std::vector<int16_t> pcm;
    for (int block = 0; block < blocks; ++block) {
        std::fill(mix.begin(), mix.end(), 0.0f);
        int32_t frames_to_tick = song->samples_to_tick;
        for (int32_t done = 0; done < audio.block_frames;) {
            if (frames_to_tick == 0) {
                song->tick_handler(song.get());
                frames_to_tick = song->samples_per_tick;
            }
            const int32_t frames = std::min(frames_to_tick, audio.block_frames - done);
            mix_voices(mix.data() + 2 * done, frames);
            done += frames;
            frames_to_tick -= frames;
        }
        song->samples_to_tick = frames_to_tick;
        for (float value : mix)
            pcm.push_back(static_cast<int16_t>(std::clamp(std::nearbyint(value), -32768.0f, 32767.0f)));
    }
    return pcm;
}

// Four seconds of the song give the same bytes on every render, and sound.
TEST(SongRender, SameBytesEveryTime)
{
    constexpr int blocks = 200;
    const std::vector<int16_t> first = render_embedded_song(blocks);
    const std::vector<int16_t> second = render_embedded_song(blocks);
    ASSERT_EQ(first.size(), static_cast<std::size_t>(blocks) * audio.block_frames * 2);
    EXPECT_TRUE(first == second);

    int64_t left_energy = 0;
    int64_t right_energy = 0;
    for (std::size_t i = 0; i < first.size(); i += 2) {
        left_energy += std::abs(first[i]);
        right_energy += std::abs(first[i + 1]);
    }
    EXPECT_GT(left_energy, 0);
    EXPECT_GT(right_energy, 0);
}

}  // namespace
