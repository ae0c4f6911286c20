#include <tuple>
#include <vector>

#include "replay/waveforms.h"
#include "tests/support/replay_trace.h"

namespace {


ImageSample sample_panned(uint8_t panning)
{
    ImageSample sample;
    sample.panning = panning;
    return sample;
}

auto period = [](const Channel& c) { return c.period; };
auto volume = [](const Channel& c) { return c.volume; };
auto flags = [](const Channel& c) { return c.update_flags; };

class TickEffectsTest : public ReplayTest {};

// 0xy: the base note, +x and +y semitones in turn; tick 0 has no delta. 000 does nothing.
TEST_F(TickEffectsTest, Arpeggio)
{
    start(song_of(rows_of({{49, 1, 0, 0, 0x37}}), {plain_instrument()}));
    auto delta_and_pitch = [](const Channel& c) {
        return std::pair<int32_t, bool>{c.period_delta, (c.update_flags & update_pitch) != 0};
    };
    EXPECT_EQ(trace(6, delta_and_pitch), (std::vector<std::pair<int32_t, bool>>{
                                             {0, true}, {192, true}, {448, true}, {0, true}, {192, true}, {448, true}}));

    start(song_of(rows_of({{49, 1, 0, 0, 0}}), {plain_instrument()}));
    EXPECT_EQ(trace(6, delta_and_pitch), (std::vector<std::pair<int32_t, bool>>(6, {0, true})));
}

// 1xx stops at period 56; 2xx has no limit; 100 and 200 reuse the memory.
TEST_F(TickEffectsTest, Portamentos)
{
    start(song_of(rows_of({{96, 1, 0, 1, 0xFF}, {0, 0, 0, 1, 0}}), {plain_instrument()}, 3));
    EXPECT_EQ(trace(6, period), (std::vector<int32_t>{1600, 580, 56, 56, 56, 56}));

    start(song_of(rows_of({{1, 1, 0, 2, 0xFF}, {0, 0, 0, 2, 0}}), {plain_instrument()}, 3));
    EXPECT_EQ(trace(6, period), (std::vector<int32_t>{7680, 8700, 9720, 9720, 10740, 11760}));
}

// 3xx moves toward its target and stops on it, downward and upward; the volume
// column's Fy slides on the later ticks toward the last note.
TEST_F(TickEffectsTest, TonePortamento)
{
    start(song_of(rows_of({{49, 1, 0, 0, 0}, {61, 0, 0, 3, 0xFF}, {37, 0, 0, 3, 0}}), {plain_instrument()}, 3));
    EXPECT_EQ(trace(9, period), (std::vector<int32_t>{4608, 4608, 4608, 4608, 3840, 3840, 3840, 4860, 5376}));

    start(song_of(rows_of({{49, 1, 0, 0, 0}, {61, 0, 0, 3, 0}, {0, 0, 0xF4, 0, 0}}), {plain_instrument()}, 3));
    EXPECT_EQ(trace(9, period), (std::vector<int32_t>{4608, 4608, 4608, 4608, 4608, 4608, 4608, 4352, 4096}));
}

// 5xy, 6xy and Axy share one memory; the slides stop at 0 and 64.
TEST_F(TickEffectsTest, VolumeSlides)
{
    start(song_of(rows_of({{49, 1, 0, 0x0A, 0x02}, {0, 0, 0, 5, 0}, {0, 0, 0, 6, 0}, {0, 0, 0, 0x0A, 0x30},
                           {0, 0, 0, 0x0A, 0}, {0, 0, 0x12, 0x0A, 0x0F}}),
                  {plain_instrument()}, 3));
    EXPECT_EQ(trace(18, volume), (std::vector<int32_t>{64, 62, 60, 60, 58, 56, 56, 54, 52, 52, 55, 58, 58, 61, 64,
                                                       2, 0, 0}));
}

// 4xy vibrates from tick 0 at the current phase; the phase moves after the
// vibrato of every later tick. A 400 keeps speed and depth.
TEST_F(TickEffectsTest, Vibrato)
{
    start(song_of(rows_of({{49, 1, 0, 4, 0x8F}, {0, 0, 0, 4, 0}}), {plain_instrument()}, 8));
    const auto values =
        trace(10, [](const Channel& c) { return std::pair<int32_t, int>{c.period_delta, c.vibrato_pos}; });
    const std::vector<std::pair<int32_t, int>> expected = {
        {0, 0}, {0, 8}, {-84, 16}, {-120, 24}, {-84, -32}, {0, -24}, {84, -16}, {120, -8}, {84, -8}, {84, 0},
    };
    EXPECT_EQ(values, expected);
}

TEST_F(TickEffectsTest, VibratoWaveforms)
{
    struct Case {
        uint8_t control;
        uint8_t depth;
        int8_t phase;
        int32_t period_delta;
    };
    const Case cases[] = {
        {0, 15, 0, 0},     {0, 15, 8, -84},   {0, 15, 16, -120}, {0, 15, -16, 120}, {0, 15, -32, 0},
        {0, 1, 16, -8},    {1, 15, 4, -12},   {1, 15, 31, -116}, {1, 15, -32, 116}, {1, 15, -1, 0},
        {2, 15, 5, -116},  {3, 15, -5, 116},  {4, 15, 16, -120},
    };
    Channel& channel = replayer.channel_table[0];
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.control) << " " << int(c.depth) << " " << int(c.phase));
        channel.wave_control = c.control;
        channel.vibrato_depth = c.depth;
        channel.vibrato_pos = c.phase;
        channel.update_flags = 0;
        vibrato(&channel);
        EXPECT_EQ(channel.period_delta, c.period_delta);
        EXPECT_EQ(channel.vibrato_pos, c.phase);
        EXPECT_EQ(channel.update_flags, update_pitch);
    }
}

// The tremolo offset keeps volume + offset within 0..64; its phase moves on each time.
TEST_F(TickEffectsTest, TremoloWaveforms)
{
    struct Case {
        uint8_t control;
        int8_t phase;
        int32_t volume;
        int32_t volume_delta;
        int8_t next_phase;
    };
    const Case cases[] = {
        {0x00, 16, 0, 60, 24},   {0x00, 16, 10, 54, 24},  {0x00, 16, 70, -6, 24}, {0x00, -16, 32, -32, -8},
        {0x00, -16, 64, -60, -8}, {0x00, 24, 0, 42, -32}, {0x10, 31, 0, 58, -25}, {0x20, 0, 0, 59, 8},
        {0x30, 16, 0, 60, 24},
    };
    Channel& channel = replayer.channel_table[0];
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.control) << std::dec << " " << int(c.phase) << " "
                                        << c.volume);
        channel.wave_control = c.control;
        channel.tremolo_depth = 15;
        channel.tremolo_speed = 8;
        channel.tremolo_pos = c.phase;
        channel.volume = c.volume;
        channel.update_flags = 0;
        tremolo(&channel);
        EXPECT_EQ(channel.volume_delta, c.volume_delta);
        EXPECT_EQ(channel.tremolo_pos, c.next_phase);
        EXPECT_EQ(channel.update_flags, update_volume);
    }
}

// Txy sounds x + 1 ticks and mutes y + 1, counting on across rows; T00 keeps
// the counts, and on a channel that never had any it mutes every tick.
TEST_F(TickEffectsTest, Tremor)
{
    struct Case {
        const char* name;
        std::vector<PatternCell> rows;
        uint8_t speed;
        std::vector<int32_t> deltas;
    };
    const Case cases[] = {
        {"T21", {{49, 1, 0, 0x1D, 0x21}, {0, 0, 0, 0x1D, 0}}, 5, {0, 0, 0, -64, -64, 0, 0, 0, -64, -64}},
        {"T11, then T00", {{49, 1, 0, 0x1D, 0x11}, {0, 0, 0, 0x1D, 0}}, 3, {0, 0, -64, -64, 0, 0}},
        {"T00 alone", {{49, 1, 0, 0x1D, 0}}, 3, {-64, -64, -64}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(song_of(rows_of(c.rows), {plain_instrument()}, c.speed));
        const auto deltas = trace(static_cast<int>(c.deltas.size()), [](const Channel& ch) { return ch.volume_delta; });
        EXPECT_EQ(deltas, c.deltas);
    }
}

// Rxy: every y ticks the note restarts with the volume changed by action x.
TEST_F(TickEffectsTest, MultiRetrigger)
{
    struct Case {
        uint8_t action;
        int32_t volume_before;
        int32_t volume_after;
    };
    const Case cases[] = {
        {0, 40, 40}, {1, 40, 39},  {2, 40, 38},  {3, 40, 36},  {4, 40, 32},  {5, 40, 24}, {5, 10, 0},
        {6, 40, 26}, {7, 40, 20},  {8, 40, 40},  {9, 40, 41},  {10, 40, 42}, {11, 40, 44}, {12, 40, 48},
        {13, 40, 56}, {14, 40, 60}, {15, 40, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.action) << " at " << c.volume_before);
        const auto set_volume = static_cast<uint8_t>(0x10 + c.volume_before);
        const auto every_tick = static_cast<uint8_t>(c.action << 4 | 1);
        start(song_of(rows_of({{49, 1, set_volume, 0x1B, every_tick}}), {plain_instrument()}));
        play(2);
        EXPECT_EQ(replayer.channel_table[0].volume, c.volume_after);
        EXPECT_EQ(replayer.channel_table[0].update_flags & (update_volume | update_trigger),
                  c.action == 0 ? update_trigger : update_volume | update_trigger);
    }

    // R83 at speed 6: tick 3 only.
    start(song_of(rows_of({{49, 1, 0, 0x1B, 0x83}}), {plain_instrument()}));
    play(1);
    EXPECT_EQ(trace(5, flags), (std::vector<Flags>{pitch_only, pitch_only, triggered, pitch_only, pitch_only}));
}

// E9y restarts the note on every tick that y divides; E90 never does.
TEST_F(TickEffectsTest, Retrigger)
{
    start(song_of(rows_of({{49, 1, 0, 0x0E, 0x93}}), {plain_instrument()}));
    play(1);
    EXPECT_EQ(trace(5, flags), (std::vector<Flags>{pitch_only, pitch_only, triggered, pitch_only, pitch_only}));
    EXPECT_EQ(replayer.channel_table[0].voice, &mixer.voice_table[32]);

    start(song_of(rows_of({{49, 1, 0, 0x0E, 0x90}}), {plain_instrument()}));
    play(1);
    EXPECT_EQ(trace(5, flags), (std::vector<Flags>(5, pitch_only)));

    // An instrument the song does not have restarts the silent sample.
    start(song_of(rows_of({{49, 3, 0, 0x0E, 0x91}}), {plain_instrument()}));
    play(2);
    EXPECT_EQ(replayer.channel_table[0].voice, &mixer.voice_table[32]);
    EXPECT_EQ(replayer.channel_table[0].voice->sample, &silent_sample);
}

// ECy silences the note at tick y; EC0 does nothing.
TEST_F(TickEffectsTest, NoteCut)
{
    start(song_of(rows_of({{49, 1, 0, 0x0E, 0xC2}}), {plain_instrument()}, 4));
    auto volume_pushed = [](const Channel& c) {
        return std::pair<int32_t, bool>{c.volume, (c.update_flags & update_volume) != 0};
    };
    EXPECT_EQ(trace(4, volume_pushed),
              (std::vector<std::pair<int32_t, bool>>{{64, true}, {64, false}, {0, true}, {0, false}}));

    start(song_of(rows_of({{49, 1, 0, 0x0E, 0xC0}}), {plain_instrument()}, 4));
    EXPECT_EQ(trace(4, volume), (std::vector<int32_t>(4, 64)));
}

// Pxy slides within 0..255 and pushes the panning on every tick.
TEST_F(TickEffectsTest, PanningSlide)
{
    auto panning = [](const Channel& c) {
        return std::pair<int32_t, bool>{c.panning, (c.update_flags & update_panning) != 0};
    };
    start(song_of(rows_of({{49, 1, 0, 0x19, 0x20}}), {plain_instrument(sample_panned(250))}, 4));
    EXPECT_EQ(trace(4, panning),
              (std::vector<std::pair<int32_t, bool>>{{250, true}, {252, true}, {254, true}, {255, true}}));

    start(song_of(rows_of({{49, 1, 0, 0x19, 0x03}, {0, 0, 0, 0x19, 0}}), {plain_instrument(sample_panned(4))}, 3));
    EXPECT_EQ(trace(6, panning),
              (std::vector<std::pair<int32_t, bool>>{{4, true}, {1, true}, {0, true}, {0, false}, {0, true}, {0, true}}));
}

// Hxy slides the global volume within 0..64, so upward from 92 it lands on
// 64; no channel pushes it until its own volume changes.
TEST_F(TickEffectsTest, GlobalVolumeSlide)
{
    auto global = [this](const Channel& c) { return std::pair{song()->global_volume, c.voice->mix_volume}; };
    start(song_of(rows_of({{49, 1, 0, 0x11, 0x10}}), {plain_instrument()}, 3), starting_global_volume);
    EXPECT_EQ(trace(3, global), (std::vector<std::pair<int32_t, int32_t>>{{92, 183}, {64, 183}, {64, 183}}));

    start(song_of(rows_of({{49, 1, 0, 0x11, 0x01}, {0, 0, 0, 0x11, 0}}), {plain_instrument()}, 3), starting_global_volume);
    EXPECT_EQ(trace(4, global), (std::vector<std::pair<int32_t, int32_t>>{{92, 183}, {91, 183}, {90, 183}, {90, 179}}));
}

}  // namespace
