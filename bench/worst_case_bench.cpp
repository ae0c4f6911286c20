// The dearest songs a valid image can ask for, built in code: every one of 32
// channels plays its sample at the highest pitch the mixer allows (just under
// 256 samples per frame) over a one-sample loop, so that every voice meets its
// loop end on every frame. Retriggered on every row at the fastest tempo, the
// notes of the row before fade out on the partner voices meanwhile, so all 64
// mixed voices are busy. Reported as the speed against real time: the player's
// render thread has one core, and 20 times real time is the least we accept.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "output/audio.h"
#include "output/playback.h"
#include "replay/sequencer.h"
#include "song/song.h"
#include "tools/image/image_writer.h"

namespace {

constexpr uint8_t channels = 32;
constexpr uint8_t highest_note = 96;
// Note 96 of a sample 127 semitones up lies far above the highest step; the
// mixer holds it just under 256 samples per frame.
constexpr int8_t highest_relative_note = 127;

enum class Loop { forward, pingpong };

std::vector<uint8_t> worst_case_image(Loop loop, bool retrigger_every_row)
{
    ImageSample sample;
    sample.codec_bytes = {0x55, 0xD5};  // two A-law samples, the second beyond the loop
    sample.decoded_bytes = 4;
    sample.loop_start = 0;
    sample.loop_end = 1;
    sample.type = loop == Loop::forward ? stored_loop_forward : stored_loop_pingpong;
    sample.relative_note = highest_relative_note;

    ImageInstrument instrument;
    instrument.samples.push_back(sample);

    ImageSong song;
    song.channel_count = channels;
    song.initial_speed = 1;
    song.initial_bpm = 255;
    song.orders = {0};
    song.instruments = {instrument};
    ImagePattern pattern;
    pattern.rows = 64;
    pattern.cells.resize(std::size_t{64} * channels);
    for (int row = 0; row < (retrigger_every_row ? 64 : 1); ++row)
        for (int channel = 0; channel < channels; ++channel)
            pattern.cells[std::size_t(row) * channels + channel] = PatternCell{highest_note, 1, 0, 0, 0};
    song.patterns = {pattern};
    return write_song_image(song);
}

// Renders blocks of the song through the offline path, as the render thread does.
void worst_case(benchmark::State& state, Loop loop, bool retrigger_every_row)
{
    const std::vector<uint8_t> image = worst_case_image(loop, retrigger_every_row);
    audio_configure(44100);
    Song* song = song_load(image.data());
    offline_start(song, starting_global_volume);
    for (auto _ : state)
        benchmark::DoNotOptimize(offline_render_block());
    const double frames = static_cast<double>(state.iterations()) * audio.block_frames;
    state.counters["x_real_time"] = benchmark::Counter(frames / audio.sample_rate, benchmark::Counter::kIsRate);
    playback_stop();
    song_free(song);
}

}  // namespace

BENCHMARK_CAPTURE(worst_case, pingpong_held, Loop::pingpong, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(worst_case, pingpong_retriggered, Loop::pingpong, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(worst_case, forward_retriggered, Loop::forward, true)->Unit(benchmark::kMicrosecond);
