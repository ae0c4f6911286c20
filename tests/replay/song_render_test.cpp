#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "mixer/mixer.h"
#include "output/audio.h"
#include "output/playback.h"
#include "replay/sequencer.h"
#include "tests/support/song_builder.h"
#include "tests/support/embedded_image.h"

namespace {

// Renders the first blocks of the embedded song offline, block by block as the
// player does: a tick whenever the last one has no frames left, the mix in
// stretches up to the next tick or the block's end, then 16-bit samples.
std::vector<int16_t> render_embedded_song(int blocks)
{
    audio_configure(44100);
    LoadedSong song(embedded_image());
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

// The loudest frame of a second of a one-channel song whose first cell plays
// a quiet looping sample (A-law +-8) under the volume envelope given.
int32_t loudest_frame(const ImageEnvelope& envelope, const PatternCell& first_cell)
{
    audio_configure(44100);
    ImageSong description = make_song(1);
    description.orders = {0};
    description.patterns = {pattern_with(64, 1, {{0, 0, first_cell}})};
    ImageSample quiet = sample_of_bytes(std::vector<uint8_t>(64, 0xD5));
    for (std::size_t i = 1; i < quiet.codec_bytes.size(); i += 2)
        quiet.codec_bytes[i] = 0x55;
    quiet.type = stored_loop_forward;
    quiet.loop_end = 64;
    ImageInstrument instrument = instrument_with(quiet);
    instrument.volume_envelope = envelope;
    description.instruments = {instrument};

    LoadedSong song(description);
    offline_start(song.get(), starting_global_volume);
    int32_t loudest = 0;
    for (int block = 0; block < 50; ++block) {
        const int16_t* pcm = offline_render_block();
        for (int32_t i = 0; i < 2 * audio.block_frames; ++i)
            loudest = std::max(loudest, std::abs(int32_t{pcm[i]}));
    }
    playback_stop();
    return loudest;
}

ImageEnvelope envelope_of(std::vector<EnvelopePoint> points)
{
    ImageEnvelope envelope;
    std::copy(points.begin(), points.end(), envelope.points.begin());
    envelope.count = static_cast<uint8_t>(points.size());
    envelope.type = envelope_on;
    return envelope;
}

}  // namespace

// Envelope levels run out of 0..64 when Lxx puts the envelope ahead of its
// first point, or when an unchecked image holds levels the format forbids
// (0x8000 and above turn negative in play). The mix then follows the sample
// at that level, never louder, through every gain ramp on the way.
TEST(SongRender, EnvelopeLevelsOutOfRangeScaleTheSampleOnly)
{
    constexpr PatternCell note = {49, 1, 0, 0, 0};
    const int32_t full_envelope = loudest_frame(envelope_of({{0, 64}, {10, 64}}), note);
    ASSERT_GT(full_envelope, 0);

    struct Case {
        const char* name;
        ImageEnvelope envelope;
        PatternCell first_cell;
        int32_t highest_level;  // of the envelope's output, with either sign
    } cases[] = {
        {"L00 ahead of the first point: -64 rising", envelope_of({{100, 0}, {200, 64}}), {49, 1, 0, 0x15, 0x00}, 64},
        {"level 0x8000 held", envelope_of({{0, 0x8000}, {4, 0x8000}}), note, 0x8000},
        {"0 to 0xFFFF, below 0 on the way", envelope_of({{0, 0}, {8, 0xFFFF}}), note, 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_LE(loudest_frame(c.envelope, c.first_cell), (full_envelope + 1) * c.highest_level / 64);
    }
}
