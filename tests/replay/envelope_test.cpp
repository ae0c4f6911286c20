/*
 * Tests the replayer's instrument envelopes through short songs. On channel 0, note 49 with
 * instrument 1 is followed by the given rows, the replayer is started, and trace records one value
 * of the channel per tick. Volume envelope cases cover shapes, loops, sustain with release, and
 * fade-out. Further cases cover the Lxx set-position effect, coded 0x15, and key-off without an
 * envelope, either by note 97 or by Kxx, coded 0x14. The panning envelope's effect on the voice
 * panning is also checked.
 */
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/replay_trace.h"

namespace {

// Bits of ImageEnvelope::type; they are combined, e.g. on | sustain | loop.
enum : uint8_t { on = 1, sustain = 2, loop = 4 };

// Copies points into the envelope's fixed array and sets the count from the vector's size; the
// sustain and loop indices default to point 0.
ImageEnvelope envelope_of(const std::vector<EnvelopePoint>& points, uint8_t type, uint8_t sustain_point = 0,
                          uint8_t loop_start = 0, uint8_t loop_end = 0)
{
    ImageEnvelope envelope;
    for (std::size_t i = 0; i < points.size(); ++i)
        envelope.points[i] = points[i];
    envelope.count = static_cast<uint8_t>(points.size());
    envelope.type = type;
    envelope.sustain = sustain_point;
    envelope.loop_start = loop_start;
    envelope.loop_end = loop_end;
    return envelope;
}

// The plain instrument with only its volume envelope and fade-out rate replaced.
ImageInstrument instrument_with_volume_envelope(const ImageEnvelope& envelope, uint16_t fadeout = 0)
{
    ImageInstrument instrument = plain_instrument();
    instrument.volume_envelope = envelope;
    instrument.fadeout = fadeout;
    return instrument;
}

// A note, then `rows` as the following rows of channel 0.
std::vector<PlacedCell> note_then(const std::vector<PatternCell>& rows)
{
    // Row 0 holds note 49 with instrument 1, and rows[i] goes to row i + 1.
    std::vector<PlacedCell> cells = {{0, 0, {49, 1, 0, 0, 0}}};
    for (std::size_t i = 0; i < rows.size(); ++i)
        cells.push_back({static_cast<int>(i) + 1, 0, rows[i]});
    return cells;
}

auto volume_envelope_output = [](const Channel& c) { return c.venv_out; };

class EnvelopeTest : public ReplayTest {};

// One long row from the note on: the volume envelope's output on every tick.
TEST_F(EnvelopeTest, VolumeEnvelopeShapes)
{
    struct Case {
        const char* name;
        ImageEnvelope envelope;
        std::vector<int32_t> outputs;
        bool done;
    };
    const std::vector<EnvelopePoint> rising = {{0, 0}, {2, 20}, {4, 40}, {6, 60}};
    // Values are interpolated between points and cut toward zero. In "two points", tick 3 gives 64
    // - 64*3/10 = 44.8, cut to 44. In the loop cases, tick 6 would reach the loop end at point 3,
    // so it jumps back to point 1's level of 20; the traced values never reach 60.
    const Case cases[] = {
        {"two points", envelope_of({{0, 64}, {10, 0}}, on), {64, 57, 51, 44, 38, 32, 25, 19, 12, 6, 0, 0, 0}, true},
        {"a loop ending on the last point never reaches its level", envelope_of(rising, on | loop, 0, 1, 3),
         {0, 10, 20, 30, 40, 50, 20, 30, 40, 50, 20}, false},
        {"a sustain point on the loop end never holds", envelope_of(rising, on | sustain | loop, 3, 1, 3),
         {0, 10, 20, 30, 40, 50, 20, 30, 40, 50, 20}, false},
        {"a loop from a point to itself runs on", envelope_of({{0, 0}, {2, 20}, {4, 40}}, on | loop, 0, 1, 1),
         {0, 10, 20, 30, 40, 40}, true},
        {"a sustain on the last point finishes there", envelope_of({{0, 64}, {2, 32}}, on | sustain, 1),
         {64, 48, 32, 32}, true},
        {"before the first point the old value stays", envelope_of({{2, 64}, {4, 0}}, on), {0, 0, 64, 32, 0, 0},
         true},
        {"after two points at one tick the level stays", envelope_of({{0, 64}, {0, 32}, {4, 0}}, on),
         {64, 64, 64, 64, 64, 64}, false},
        {"a segment going back in time rises no further than 64", envelope_of({{0, 64}, {10, 32}, {5, 0}}, on),
         {64, 60, 57, 54, 51, 48, 44, 41, 38, 35, 32, 38, 44, 51, 57, 63, 64, 64}, false},
        {"nor falls below 0", envelope_of({{0, 0}, {4, 32}, {2, 64}}, on), {0, 8, 16, 24, 32, 16, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(song_of(note_then({}), {instrument_with_volume_envelope(c.envelope)}, 31));
        EXPECT_EQ(trace(static_cast<int>(c.outputs.size()), volume_envelope_output), c.outputs);
        // done is set only where the envelope has finished, not where it loops or is held.
        EXPECT_EQ(replayer.channel_table[0].venv_done, c.done);
    }
}

// The envelope holds at its sustain point until the key is released; the
// fade-out starts with the release.
TEST_F(EnvelopeTest, SustainAndRelease)
{
    struct Case {
        const char* name;
        ImageEnvelope envelope;
        std::vector<int32_t> held, released;
    };
    const Case cases[] = {
        {"sustain point", envelope_of({{0, 64}, {4, 32}, {8, 0}}, on | sustain, 1),
         {64, 56, 48, 40, 32, 32, 32, 32}, {32, 24, 16, 8, 0, 0, 0, 0}},
        {"sustain point inside a loop", envelope_of({{0, 0}, {2, 20}, {4, 40}, {6, 60}}, on | sustain | loop, 2, 1, 3),
         {0, 10, 20, 30, 40, 40, 40, 40}, {40, 50, 20, 30, 40, 50, 20, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Row 0 lasts 8 ticks and is held. Row 1 is note 97, the key-off, and the stored fade-out
        // rate is 1024.
        start(song_of(note_then({{97, 0, 0, 0, 0}}), {instrument_with_volume_envelope(c.envelope, 1024)}, 8));
        EXPECT_EQ(trace(8, volume_envelope_output), c.held);
        // The fade-out has not started while the key is held.
        EXPECT_EQ(replayer.channel_table[0].fadeout_volume, 65536);
        EXPECT_EQ(trace(8, volume_envelope_output), c.released);
        // Eight ticks at twice the stored rate, 2 * 1024 = 2048 each, gives 65536 - 16384 = 49152.
        EXPECT_EQ(replayer.channel_table[0].fadeout_volume, 65536 - 8 * 2048);
    }
}

// Lxx runs after the tick's envelope step and puts the envelope at its position;
// the envelope then runs one tick ahead until the next point.
TEST_F(EnvelopeTest, SetEnvelopePosition)
{
    const ImageEnvelope envelope = envelope_of({{0, 64}, {10, 0}}, on);
    start(song_of(note_then({{0, 0, 0, 0x15, 5}}), {instrument_with_volume_envelope(envelope)}, 3));
    // With 3 ticks per row, row 1's first tick jumps to position 5, where the level is 64 -
    // 64*5/10 = 32. The level then falls by one more position per tick.
    EXPECT_EQ(trace(12, volume_envelope_output), (std::vector<int32_t>{64, 57, 51, 32, 25, 19, 12, 6, 0, 0, 0, 0}));
    EXPECT_EQ(replayer.channel_table[0].venv_done, 1);

    // Past the last point the envelope is over.
    start(song_of(note_then({{0, 0, 0, 0x15, 0x20}}), {instrument_with_volume_envelope(envelope)}, 3));
    EXPECT_EQ(trace(5, volume_envelope_output), (std::vector<int32_t>{64, 57, 51, 0, 0}));
    EXPECT_EQ(replayer.channel_table[0].venv_done, 1);

    // Without a volume envelope nothing changes.
    start(song_of(note_then({{0, 0, 0, 0x15, 5}}), {plain_instrument()}, 3));
    EXPECT_EQ(trace(5, volume_envelope_output), (std::vector<int32_t>(5, 64)));
}

// Without a volume envelope a released note is silent at once, whether by note 97 or Kxx.
TEST_F(EnvelopeTest, KeyOffWithoutVolumeEnvelope)
{
    // Each release is placed on row 1 of a two-tick song.
    const PatternCell releases[] = {{97, 0, 0, 0, 0}, {0, 0, 0, 0x14, 0}, {0, 0, 0, 0x14, 7}};
    for (const PatternCell& release : releases) {
        SCOPED_TRACE(testing::Message() << int(release.note) << " " << int(release.effect));
        start(song_of(note_then({release}), {plain_instrument()}, 2));
        const auto values = trace(4, [](const Channel& c) { return std::pair{c.venv_out, c.voice->mix_volume}; });
        // Row 0's two ticks play at envelope 64 and mix volume 128, and from the release row on
        // both are 0.
        EXPECT_EQ(values, (std::vector<std::pair<int32_t, int32_t>>{{64, 128}, {64, 128}, {0, 0}, {0, 0}}));
    }
}

// The fade-out runs after key-off by twice the stored rate per tick, to 0;
// the empty instrument has none.
TEST_F(EnvelopeTest, FadeOut)
{
    // A stored rate of 2048 gives 4096 per tick, so tick 15 leaves 4096 and tick 16 reaches 0,
    // where the level stays. play(18) first passes row 0, so the trace starts on the release row.
    start(song_of(note_then({{97, 0, 0, 0, 0}}), {instrument_with_volume_envelope({}, 2048)}, 18));
    play(18);
    std::vector<int32_t> expected;
    for (int tick = 1; tick <= 18; ++tick)
        expected.push_back(tick < 16 ? 65536 - 4096 * tick : 0);
    EXPECT_EQ(trace(18, [](const Channel& c) { return c.fadeout_volume; }), expected);

    // The note names instrument 3 while only one instrument is given, and the fade-out stays at
    // 65536 after the key-off.
    start(song_of({{0, 0, {49, 3, 0, 0, 0}}, {1, 0, {97, 0, 0, 0, 0}}}, {plain_instrument()}, 2));
    EXPECT_EQ(trace(4, [](const Channel& c) { return c.fadeout_volume; }), (std::vector<int32_t>(4, 65536)));
}

// The panning envelope moves the voice panning, by less near the sides.
TEST_F(EnvelopeTest, PanningEnvelope)
{
    ImageInstrument instrument = plain_instrument();
    // The envelope goes from 32 to 64 over 4 ticks, rising 8 per tick.
    instrument.panning_envelope = envelope_of({{0, 32}, {4, 64}}, on);
    start(song_of(note_then({}), {instrument}, 31));
    const auto values = trace(6, [](const Channel& c) {
        return std::tuple{c.penv_out, c.voice->mix_panning, c.update_flags & update_panning};
    });
    // Each envelope step of 8 moves the mix panning by 32 until it is capped at 255. The update
    // flag is set only while the panning changes and clears once the level holds at 64.
    const std::vector<std::tuple<int32_t, int32_t, int>> expected = {
        {32, 128, 4}, {40, 160, 4}, {48, 192, 4}, {56, 224, 4}, {64, 255, 4}, {64, 255, 0},
    };
    EXPECT_EQ(values, expected);
}

}  // namespace
