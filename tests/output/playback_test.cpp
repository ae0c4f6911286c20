#include "output/playback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "mixer/mixer.h"
#include "output/audio.h"
#include "replay/replayer.h"
#include "replay/sequencer.h"
#include "song/memory.h"
#include "song/song.h"
#include "tests/support/alsa_configuration.h"
#include "tests/support/engine_reset.h"
#include "tests/support/song_builder.h"

namespace {

using namespace std::chrono_literals;

constexpr int level_count = 8;
constexpr uint32_t level_length = 64;

int16_t level_of_tick(int tick)
{
    return static_cast<int16_t>((tick % level_count + 1) * 1000);
}

// Samples that hold one level for ever (a forward loop over a constant), so
// that the level heard tells which tick a frame belongs to.
struct LevelSamples {
    std::array<std::array<int16_t, level_length + 1>, level_count> data{};
    std::array<Sample, level_count> samples{};

    LevelSamples()
    {
        for (int i = 0; i < level_count; ++i) {
            data[i].fill(level_of_tick(i));
            samples[i].data = data[i].data();
            samples[i].length = level_length;
            samples[i].loop_length = level_length;
            samples[i].loop_mode = loop_forward;
        }
    }
};

LevelSamples levels;

// What the fake tick handler does: tick n sets samples_per_tick to
// tick_frames[n] (the last entry holding on) and switches voice 0 to the
// level of tick n.
struct TickScript {
    std::vector<int32_t> tick_frames;
    int calls = 0;
};

TickScript script;

void scripted_tick(Song* song)
{
    const int n = script.calls++;
    if (!script.tick_frames.empty())
        song->samples_per_tick = script.tick_frames[std::min<std::size_t>(n, script.tick_frames.size() - 1)];
    mixer.voice_table[0].sample = &levels.samples[n % level_count];
}

using Runs = std::vector<std::pair<int16_t, int>>;  // level and number of frames

// Block rendering driven by the fake tick handler, with no device: voice 0
// plays at unit gain in both channels, silent until the first tick.
class RenderBlockTest : public testing::Test {
protected:
    void SetUp() override
    {
        reset_engine();
        audio_configure(44100);
        script = {};
        song.initial_speed = 6;
        song.initial_bpm = 125;
        song.tick_handler = scripted_tick;
        Voice& voice = mixer.voice_table[0];
        voice.step = 1;
        voice.direction = 1;
        voice.gain_left = voice.gain_right = 255;
        voice.ramp_target_left = voice.ramp_target_right = 255;
        voice.current_gain_left = voice.current_gain_right = 255 * 256;
    }
    void TearDown() override { playback_stop(); }

    // The next `blocks` blocks of the stream, interleaved.
    std::vector<int16_t> render(int blocks)
    {
        std::vector<int16_t> stream;
        for (int i = 0; i < blocks; ++i) {
            const int16_t* block = offline_render_block();
            stream.insert(stream.end(), block, block + 2 * audio.block_frames);
        }
        return stream;
    }

    static Runs runs_of(const std::vector<int16_t>& stream)
    {
        Runs runs;
        for (std::size_t i = 0; i < stream.size(); i += 2) {
            EXPECT_EQ(stream[i], stream[i + 1]) << "frame " << i / 2;
            if (runs.empty() || runs.back().first != stream[i])
                runs.emplace_back(stream[i], 0);
            ++runs.back().second;
        }
        return runs;
    }

    Song song{};
};

TEST_F(RenderBlockTest, FirstBlockBeginsWithATick)
{
    offline_start(&song, starting_global_volume);
    EXPECT_EQ(song.global_volume, 92);
    EXPECT_EQ(song.samples_per_tick, 882);
    // No frame of silence before the first tick's level: the tick came first.
    EXPECT_EQ(runs_of(render(1)), (Runs{{level_of_tick(0), 882}, {level_of_tick(1), 2}}));
    EXPECT_EQ(script.calls, 2);
    EXPECT_EQ(song.samples_to_tick, 880);
}

// Ticks of 300, 500 and 84 frames end exactly on the first block's edge, and
// one of 884 fills the second block: each tick lasts what the tick itself set.
TEST_F(RenderBlockTest, TicksLastWhatTheyThemselvesSetAcrossBlockEdges)
{
    script.tick_frames = {300, 500, 84, 884, 100};
    offline_start(&song, starting_global_volume);
    std::vector<int16_t> stream = render(1);
    EXPECT_EQ(script.calls, 3) << "the next tick waits for the next block";
    EXPECT_EQ(song.samples_to_tick, 0);
    const std::vector<int16_t> more = render(2);
    stream.insert(stream.end(), more.begin(), more.end());
    const Runs expected{{level_of_tick(0), 300}, {level_of_tick(1), 500}, {level_of_tick(2), 84},
                        {level_of_tick(3), 884}, {level_of_tick(4), 100}, {level_of_tick(5), 100},
                        {level_of_tick(6), 100}, {level_of_tick(7), 100}, {level_of_tick(0), 100},
                        {level_of_tick(1), 100}, {level_of_tick(2), 100}, {level_of_tick(3), 100},
                        {level_of_tick(4), 84}};
    EXPECT_EQ(runs_of(stream), expected);
    EXPECT_EQ(song.samples_to_tick, 16);
}

// Elapsed time grows by each stretch between two ticks or block edges rounded
// on its own, so it drifts from the time of the frames.
TEST_F(RenderBlockTest, CountsElapsedMillisecondsPerStretch)
{
    struct Case {
        int32_t tick_frames;
        int32_t elapsed_ms;  // after one block of 884 frames
    };
    for (const Case& c : {Case{884, 20}, Case{300, 7 + 7 + 6}, Case{441, 10 + 10 + 0}, Case{23, 38}, Case{1, 0}}) {
        script = {{c.tick_frames}, 0};
        offline_start(&song, starting_global_volume);
        render(1);
        EXPECT_EQ(song.elapsed_ms, c.elapsed_ms) << c.tick_frames;
        const int32_t reported = playback.position_ring[0].elapsed_ms;  // a packed field, read by value
        EXPECT_EQ(reported, c.elapsed_ms) << c.tick_frames;
        playback_stop();
    }
}

TEST_F(RenderBlockTest, ReportsTheLowBitsOfOrderAndRow)
{
    offline_start(&song, starting_global_volume);
    song.order_position = 0x102;
    song.row = 0x1FF;
    render(1);
    EXPECT_EQ(playback.position_ring[0].order, 0x02);
    EXPECT_EQ(playback.position_ring[0].row, 0xFF);
}

TEST_F(RenderBlockTest, MixAreaIsAlignedAndEachBlockKeepsItsRegion)
{
    offline_start(&song, starting_global_volume);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(playback.mix_buffer) % 16, 0u);
    render(2);
    EXPECT_EQ(playback.mix_buffer[0], level_of_tick(0));
    EXPECT_EQ(playback.mix_buffer[2 * audio.block_frames], level_of_tick(1)) << "block 1 in its own frames";
    EXPECT_EQ(playback.mix_buffer[2 * 2 * audio.block_frames], 0.0f) << "block 2 not yet rendered";
}

// As the render thread sees it: blocks of exactly one tick, so that block
// reports read 20 ms, 40 ms, ... in the order the blocks were rendered.
TEST_F(RenderBlockTest, RendersTheBlocksThePlayPositionHasLeftInOrder)
{
    script.tick_frames = {884};
    offline_start(&song, starting_global_volume);
    render(audio.blocks_in_ring);  // as playback_start does before the device starts
    ASSERT_EQ(playback.render_block_index, 0);
    song.order_position = 3;
    song.row = 7;

    struct Step {
        uint32_t played_bytes;
        std::array<int32_t, 6> reports;  // elapsed_ms of blocks 0..5
        int32_t audible_block;
    };
    const uint32_t block_bytes = 884 * 4;
    const uint32_t ring_bytes = 6 * block_bytes;
    const Step steps[] = {
        {0, {20, 40, 60, 80, 100, 120}, 0},
        {block_bytes - 1, {20, 40, 60, 80, 100, 120}, 0},  // still in block 0
        {block_bytes, {140, 40, 60, 80, 100, 120}, 1},     // block 0 left: rendered once
        {4 * block_bytes + 8, {140, 160, 180, 200, 100, 120}, 4},
        {ring_bytes + 2 * block_bytes, {260, 280, 180, 200, 220, 240}, 2},  // late, across the loop
        // 2^30 frames is not a whole number of rings: after the count wraps,
        // frame 1073741823 reads as frame 63 of the ring.
        {0xFFFFFFFCu, {260, 280, 300, 320, 340, 360}, 0},
    };
    for (const Step& step : steps) {
        render_behind(step.played_bytes);
        std::array<int32_t, 6> reports{};
        for (int k = 0; k < 6; ++k)
            reports[k] = playback.position_ring[k].elapsed_ms;
        EXPECT_EQ(reports, step.reports) << step.played_bytes;
        EXPECT_EQ(playback.render_block_index, step.audible_block) << step.played_bytes;
        EXPECT_EQ(playback.audible_block_index.load(), step.audible_block) << step.played_bytes;
        EXPECT_EQ(position_time(&song), step.reports[step.audible_block]) << step.played_bytes;
    }
    EXPECT_EQ(position_order(&song), 3u);
    EXPECT_EQ(position_row(&song), 7u);
}

TEST_F(RenderBlockTest, PositionQueriesGiveZeroWithoutASongOrOutsidePlayback)
{
    EXPECT_EQ(position_time(&song), 0) << "before playback";
    offline_start(&song, starting_global_volume);
    render(1);
    ASSERT_EQ(position_time(&song), 20);
    EXPECT_EQ(position_order(nullptr), 0u);
    EXPECT_EQ(position_row(nullptr), 0u);
    EXPECT_EQ(position_time(nullptr), 0);
    playback_stop();
    EXPECT_EQ(position_order(&song), 0u);
    EXPECT_EQ(position_row(&song), 0u);
    EXPECT_EQ(position_time(&song), 0);
    EXPECT_EQ(playback.mix_buffer, nullptr);
    EXPECT_EQ(playback.position_ring, nullptr);
    EXPECT_EQ(playback.pcm_ring, nullptr) << "no device ever held it";
    EXPECT_EQ(playback.playing_song, nullptr);
}

// With memory for none, one or two of the three buffers, nothing starts and
// nothing is kept; with all three it starts as ever.
TEST_F(RenderBlockTest, StartsNothingWhenMemoryRunsOut)
{
    for (std::size_t granted = 0; granted < 3; ++granted) {
        mem_refuse_after(granted);
        const bool started = offline_start(&song, starting_global_volume);
        mem_refuse_after(SIZE_MAX);
        EXPECT_FALSE(started) << granted;
        EXPECT_EQ(playback.mix_allocation, nullptr) << granted;
        EXPECT_EQ(playback.position_ring, nullptr) << granted;
        EXPECT_EQ(playback.pcm_ring, nullptr) << granted;
        EXPECT_EQ(playback.playing_song, nullptr) << granted;
    }
    mem_refuse_after(3);
    EXPECT_TRUE(offline_start(&song, starting_global_volume));
    mem_refuse_after(SIZE_MAX);
    EXPECT_EQ(runs_of(render(1)).front().first, level_of_tick(0));
}

TEST(Pcm16Conversion, RoundsToEvenAndClips)
{
    const std::pair<float, int16_t> cases[] = {
        {0.0f, 0},          {0.5f, 0},          {1.5f, 2},           {2.5f, 2},          {-0.5f, 0},
        {-1.5f, -2},        {-2.5f, -2},        {0.49999997f, 0},    {1000.75f, 1001},   {32766.5f, 32766},
        {32767.0f, 32767},  {32767.4f, 32767},  {32767.5f, 32767},   {32768.0f, 32767},  {1e30f, 32767},
        {-32768.0f, -32768}, {-32768.5f, -32768}, {-32769.0f, -32768}, {-1e30f, -32768},
    };
    std::vector<float> source;
    for (const auto& [value, expected] : cases)
        source.push_back(value);
    std::vector<int16_t> converted(source.size() + 2, 77);
    float_to_pcm16(converted.data(), source.data(), static_cast<int32_t>(source.size() / 2));
    for (std::size_t i = 0; i < source.size() / 2 * 2; ++i)
        EXPECT_EQ(converted[i], cases[i].second) << cases[i].first;
    EXPECT_EQ(converted[source.size() / 2 * 2], 77) << "only whole frames";
}

// The conversion works on several samples at a time where the processor
// allows; every sample must come out as the plain definition gives it, in
// every position of a run and for runs of every length.
TEST(Pcm16Conversion, EverySampleAsThePlainDefinition)
{
    const auto plain = [](float value) {
        return static_cast<int16_t>(std::lrintf(std::clamp(value, -32768.0f, 32767.0f)));
    };
    std::vector<float> source;
    for (float special : {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                          -0.0f, 0.5f, -0.5f, 32767.5f, -32768.5f, 65535.5f, 8388609.0f, 1e-40f})
        source.push_back(special);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> level(-40000.0f, 40000.0f);
    while (source.size() < 4096)
        source.push_back(source.size() % 3 ? level(random) : std::nearbyint(level(random)) + 0.5f);
    for (int frames = 0; frames <= 40; ++frames) {
        for (std::size_t start : {0, 1, 5, 11}) {
            std::vector<int16_t> converted(2 * frames + 1, 77);
            float_to_pcm16(converted.data(), source.data() + start, frames);
            for (int k = 0; k < 2 * frames; ++k)
                ASSERT_EQ(converted[k], plain(source[start + k])) << "sample " << k << " of " << 2 * frames;
            ASSERT_EQ(converted[2 * frames], 77);
        }
    }
    std::vector<int16_t> converted(source.size());
    float_to_pcm16(converted.data(), source.data(), static_cast<int32_t>(source.size() / 2));
    for (std::size_t k = 0; k < source.size(); ++k)
        ASSERT_EQ(converted[k], plain(source[k])) << source[k];
}

TEST(Pcm16Conversion, DoesNothingWithoutFramesOrBuffers)
{
    const float source[2] = {1.0f, 2.0f};
    int16_t converted[2] = {77, 77};
    float_to_pcm16(converted, source, 0);
    float_to_pcm16(converted, source, -1);
    float_to_pcm16(nullptr, source, 1);
    float_to_pcm16(converted, nullptr, 1);
    EXPECT_EQ(converted[0], 77);
    EXPECT_EQ(converted[1], 77);
}

// A song of two channels and one instrument, a sample of 4000 equal A-law
// bytes looped whole, playing one pattern in the orders given.
ImageSong looped_sample_song(uint8_t byte, ImagePattern pattern, std::vector<uint8_t> orders)
{
    ImageSong description = make_song(2);
    description.instruments.push_back(instrument_with(sample_of_bytes(std::vector<uint8_t>(4000, byte))));
    description.instruments[0].samples[0].loop_end = 4000;
    description.instruments[0].samples[0].type = stored_loop_forward;
    description.patterns.push_back(std::move(pattern));
    description.orders = std::move(orders);
    return description;
}

// A song's voices point into its samples: once playback of it has stopped,
// none may play on into the next song's playback after the song is released.
TEST(Playback, StoppingLeavesNoVoicePlayingTheSong)
{
    reset_engine();
    audio_configure(44100);
    LoadedSong song(
        looped_sample_song(0x55, pattern_with(4, 2, {{0, 0, {49, 1, 0, 0, 0}}, {0, 1, {61, 1, 0, 0, 0}}}), {0}));
    offline_start(song.get(), starting_global_volume);
    offline_render_block();
    const auto playing = [] {
        return std::count_if(std::begin(mixer.voice_table), std::end(mixer.voice_table),
                             [](const Voice& voice) { return voice.sample != nullptr; });
    };
    EXPECT_EQ(playing(), 2);
    playback_stop();
    EXPECT_EQ(playing(), 0);
}

// A song of three orders whose channel 0 plays a loud looped sample from row 0
// of order 0 and channel 1 nothing.
class RequestedChanges : public testing::Test {
protected:
    void SetUp() override
    {
        reset_engine();
        audio_configure(44100);
        song = std::make_unique<LoadedSong>(looped_sample_song(0x80, pattern_with(64, 2, {{0, 0, {49, 1, 0, 0, 0}}}), {0, 0, 0}));
        offline_start(song->get(), starting_global_volume);
    }
    void TearDown() override { playback_stop(); }

    std::unique_ptr<LoadedSong> song;
};

// Another thread's requests wait for the render thread's next tick, which
// goes to the order's first row or sets the global volume.
TEST_F(RequestedChanges, TakeEffectAtTheNextTick)
{
    for (int block = 0; block < 10; ++block)
        offline_render_block();
    const int32_t row_before = (*song)->row;
    EXPECT_GT(row_before, 0);
    request_order(2);
    request_global_volume(40);
    EXPECT_EQ((*song)->order_position, 0) << "nothing changes before a tick";
    offline_render_block();
    EXPECT_EQ((*song)->order_position, 2);
    EXPECT_LE((*song)->row, 1);
    EXPECT_EQ((*song)->global_volume, 40);
    const PositionRecord& report = playback.position_ring[(playback.render_block_index + 5) % 6];
    EXPECT_EQ(report.order, 2);

    request_order(99);
    offline_render_block();
    EXPECT_EQ((*song)->order_position, 2) << "an order past the end goes to the last";
    EXPECT_EQ(playback.order_request.load(), -1);
}

// Each block's level record: the playing channel is loud, the other silent,
// and the global volume, speed and tempo are the song's.
TEST_F(RequestedChanges, LevelRecordsShowWhatEachChannelPlays)
{
    for (int block = 0; block < 6; ++block)
        offline_render_block();
    const LevelRecord& levels = playback.level_ring[5];
    EXPECT_GT(levels.channel[0], 0);
    EXPECT_EQ(levels.channel[1], 0);
    EXPECT_EQ(levels.global_volume, 92);
    EXPECT_EQ(levels.speed, (*song)->speed);
    EXPECT_EQ(levels.bpm, (*song)->bpm);
    LevelRecord untouched{};
    EXPECT_FALSE(position_levels(nullptr, &untouched));
}

// The whole real-time road on the silent clock device: the ring is rendered
// before the device starts and the thread keeps it going.
TEST(Playback, PlaysOnTheClockDeviceUntilStopped)
{
    NoSoundDevice no_device;
    testing::internal::CaptureStderr();
    audio_open(44100);
    testing::internal::GetCapturedStderr();
    LoadedSong song(make_song(2));
    playback_start(song.get(), starting_global_volume);
    EXPECT_EQ(song->global_volume, 92);
    EXPECT_NE(audio.wave_header.flags & header_in_queue, 0u);
    EXPECT_EQ(audio.wave_header.data, reinterpret_cast<unsigned char*>(playback.pcm_ring));
    EXPECT_EQ(audio.wave_header.buffer_length, 21216u);

    // The position queries follow the device: 120 ms were rendered before it
    // started, so a later report shows that the thread renders on.
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    while (position_time(song.get()) < 200 && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(10ms);
    EXPECT_GE(position_time(song.get()), 200);

    wait_while_rendering();
    playback_stop();
    EXPECT_EQ(position_time(song.get()), 0);
    EXPECT_EQ(playback.mix_buffer, nullptr);
    EXPECT_NE(playback.pcm_ring, nullptr) << "the device still loops the ring";
    EXPECT_EQ(audio.wave_header.flags & header_prepared, 0u);
    EXPECT_NE(audio_close(), 0);
}

// ALSA's null PCM takes whatever it is given at once; the device paces it, so
// the thread renders on as on a sound card, and no faster: the song is never
// heard further on than the time played allows, plus the PCM's buffer (90 ms),
// the block being heard (20 ms) and the rounding of the song's clock. A pause
// holds it where it is.
TEST(Playback, PlaysOnAlsasNullPcmAtThePaceOfTime)
{
    using Clock = std::chrono::steady_clock;
    NullSoundDevice null_device;
    audio_open(44100);
    LoadedSong song(make_song(2));
    const Clock::time_point start = Clock::now();
    Clock::duration paused{};
    // Plays until the song is heard `ms` into it, and returns the last report.
    const auto play_until = [&](int32_t ms) {
        const auto give_up = Clock::now() + 10s;
        int32_t heard;
        while ((heard = position_time(song.get())) < ms && Clock::now() < give_up) {
            const auto played = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start - paused);
            EXPECT_LE(heard, played.count() + 200) << "heard ahead of time";
            if (heard > played.count() + 200)
                break;
            std::this_thread::sleep_for(10ms);
        }
        return heard;
    };
    ASSERT_TRUE(playback_start(song.get(), starting_global_volume));
    EXPECT_GE(play_until(500), 500);

    const Clock::time_point pause = Clock::now();
    playback_pause();
    std::this_thread::sleep_for(100ms);
    const int32_t held = position_time(song.get());
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(position_time(song.get()), held) << "moved on while paused";
    paused = Clock::now() - pause;
    playback_resume();
    EXPECT_GE(play_until(held + 500), held + 500);

    wait_while_rendering();
    playback_stop();
    EXPECT_EQ(audio_close(), 0) << "played silently, not on ALSA";
}

}  // namespace
