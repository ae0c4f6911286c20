#include <functional>
#include <tuple>
#include <vector>

#include "tests/support/replay_trace.h"

namespace {


ImageSample sample_tuned(int8_t relative_note, int8_t finetune)
{
    ImageSample sample;
    sample.relative_note = relative_note;
    sample.finetune = finetune;
    return sample;
}

class RowProcessingTest : public ReplayTest {};

TEST_F(RowProcessingTest, NotePeriods)
{
    struct Case {
        uint8_t note;
        int8_t relative_note;
        int8_t finetune;
        int32_t period;
    };
    const Case cases[] = {
        {49, 0, 0, 4608},
        {49, 0, -1, 4608},  // half the finetune, truncated toward zero
        {49, 0, -3, 4609},
        {49, 0, 127, 4545},
        {61, -12, 0, 4608},
        {96, 12, 0, 832},
        {1, -2, 0, -8576},  // the note wraps within 8 bits to 254
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "note " << int(c.note) << " relative " << int(c.relative_note)
                                        << " finetune " << int(c.finetune));
        start(song_of(rows_of({{c.note, 1, 0, 0, 0}}), {plain_instrument(sample_tuned(c.relative_note, c.finetune))}));
        play(1);
        const Channel& channel = replayer.channel_table[0];
        EXPECT_EQ(channel.note, c.note - 1);
        EXPECT_EQ(channel.note_period, c.period);
        EXPECT_EQ(channel.period, c.period);
    }
}

// The cell's row follows a note 37 (note index 36) on the same instrument.
TEST_F(RowProcessingTest, WhatTheFirstTickPushes)
{
    struct Case {
        const char* name;
        PatternCell cell;
        Flags flags;
        uint8_t note;
    };
    const Case cases[] = {
        {"note and instrument", {49, 1, 0, 0, 0}, triggered_with_panning, 48},
        {"note alone", {49, 0, 0, 0, 0}, triggered, 48},
        {"instrument alone", {0, 1, 0, 0, 0}, pitch_volume_panning, 36},
        {"empty cell", {0, 0, 0, 0, 0}, pitch_and_volume, 36},
        {"key-off", {97, 0, 0, 0, 0}, pitch_and_volume, 36},
        {"a note above key-off is no note", {98, 1, 0, 0, 0}, pitch_volume_panning, 36},
        {"nor is note 255", {255, 0, 0, 0, 0}, pitch_and_volume, 36},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(song_of(rows_of({{37, 1, 0, 0, 0}, c.cell}), {plain_instrument()}, 1));
        play(2);
        EXPECT_EQ(replayer.channel_table[0].update_flags, c.flags);
        EXPECT_EQ(replayer.channel_table[0].note, c.note);
        EXPECT_EQ(replayer.channel_table[0].key_off, c.cell.note == 97 ? 1 : 0);
    }
}

TEST_F(RowProcessingTest, NoteStartsOnItsVoice)
{
    Song* song = start(song_of(rows_of({{49, 1, 0, 0, 0}, {49, 0, 0, 0, 0}}), {plain_instrument()}));
    play(1);
    const Voice& voice = mixer.voice_table[0];
    EXPECT_EQ(voice.sample, song->instruments[0].samples[0]);
    EXPECT_EQ(voice.frequency, 8363);
    EXPECT_EQ(voice.mix_volume, 128);
    EXPECT_EQ(voice.mix_panning, 128);
    EXPECT_EQ(voice.gain_left, 64);
    EXPECT_EQ(voice.gain_right, 63);
    // The next note hands the channel over to its partner voice.
    play(6);
    EXPECT_EQ(replayer.channel_table[0].voice, &mixer.voice_table[32]);
    EXPECT_EQ(mixer.voice_table[0].gain_left, 0);
    EXPECT_EQ(mixer.voice_table[32].gain_left, 64);
}

// A channel that was never given an instrument has volume, envelope and
// fade-out at 0: its notes start silent.
TEST_F(RowProcessingTest, NoteWithoutInstrumentIsSilent)
{
    start(song_of(rows_of({{49, 0, 0, 0, 0}}), {plain_instrument()}));
    play(1);
    EXPECT_NE(mixer.voice_table[0].sample, nullptr);
    EXPECT_EQ(mixer.voice_table[0].mix_volume, 0);
}

// An instrument the song does not have plays the silent sample with the empty
// instrument; the channel keeps the number for the rows that follow.
TEST_F(RowProcessingTest, MissingInstrument)
{
    start(song_of(rows_of({{49, 3, 0, 0, 0}, {49, 0, 0, 0, 0}}), {plain_instrument()}, 1));
    play(2);
    const Channel& channel = replayer.channel_table[0];
    EXPECT_EQ(channel.instrument, 2);
    EXPECT_EQ(channel.voice->sample, &silent_sample);
    EXPECT_EQ(channel.volume, 0);
    EXPECT_EQ(channel.venv_out, 64);
}

// On a tone-portamento row the note is only the target: instrument, note and
// period stay, nothing restarts, and an instrument in the cell resets from the
// old sample.
TEST_F(RowProcessingTest, PortamentoRows)
{
    ImageSample old_sample;
    old_sample.volume = 40;
    ImageSample new_sample = sample_tuned(12, 0);
    new_sample.volume = 20;
    for (uint8_t effect : {3, 5}) {
        SCOPED_TRACE(int(effect));
        start(song_of(rows_of({{49, 1, 0x20, 0, 0}, {61, 2, 0, effect, 0x10}}),
                      {plain_instrument(old_sample), plain_instrument(new_sample)}, 4));
        play(5);
        const Channel& channel = replayer.channel_table[0];
        EXPECT_EQ(channel.instrument, 0);
        EXPECT_EQ(channel.note, 48);
        EXPECT_EQ(channel.period, 4608);
        EXPECT_EQ(channel.note_period, 3840) << "the note's period comes from the old sample";
        EXPECT_EQ(channel.porta_target, 3840);
        EXPECT_EQ(channel.volume, 40);
        EXPECT_EQ(channel.update_flags, pitch_volume_panning);
        EXPECT_EQ(channel.voice, &mixer.voice_table[0]);
    }
    EXPECT_EQ(replayer.channel_table[0].volslide_memory, 0x10);
    EXPECT_EQ(replayer.channel_table[0].porta_speed, 0) << "5xy keeps the portamento speed";

    start(song_of(rows_of({{49, 1, 0, 0, 0}, {61, 0, 0, 3, 0x10}, {0, 0, 0, 3, 0}}), {plain_instrument()}, 4));
    const auto periods = trace(12, [](const Channel& c) { return std::tuple{c.period, c.update_flags}; });
    const std::vector<std::tuple<int32_t, Flags>> expected = {
        // the note
        {4608, triggered_with_panning}, {4608, pitch_only}, {4608, pitch_only}, {4608, pitch_only},
        // 3 10
        {4608, pitch_and_volume}, {4544, pitch_only}, {4480, pitch_only}, {4416, pitch_only},
        // 3 00 keeps the speed
        {4416, pitch_and_volume}, {4352, pitch_only}, {4288, pitch_only}, {4224, pitch_only},
    };
    EXPECT_EQ(periods, expected);
}

// The volume column's portamento sets the target without making a portamento
// row: the note changes pitch at once, without restarting.
TEST_F(RowProcessingTest, VolumeColumnPortamentoWithNote)
{
    start(song_of(rows_of({{49, 1, 0, 0, 0}, {61, 0, 0xF2, 0, 0}, {0, 0, 0xF0, 0, 0}}), {plain_instrument()}, 1));
    play(2);
    const Channel& channel = replayer.channel_table[0];
    EXPECT_EQ(channel.period, 3840);
    EXPECT_EQ(channel.porta_target, 3840);
    EXPECT_EQ(channel.porta_speed, 32);
    EXPECT_EQ(channel.update_flags, pitch_and_volume);
    EXPECT_EQ(channel.voice, &mixer.voice_table[0]);
    EXPECT_EQ(mixer.voice_table[0].frequency, 16726);
    play(1);
    EXPECT_EQ(channel.porta_speed, 32) << "0xF0 keeps the speed";
}

// Tick 0 and tick 1 of a note whose cell carries the volume command; the
// sample has volume 40 and the panning of the case.
TEST_F(RowProcessingTest, VolumeColumn)
{
    struct Case {
        uint8_t command;
        uint8_t sample_panning;
        int32_t volume_tick_0, panning_tick_0;
        int32_t volume_tick_1, panning_tick_1;
        int32_t voice_panning;
    };
    const Case cases[] = {
        {0x05, 128, 40, 128, 40, 128, 128},
        {0x10, 128, 0, 128, 0, 128, 128},
        {0x50, 128, 64, 128, 64, 128, 128},
        {0x55, 128, 40, 128, 40, 128, 128},
        {0x63, 128, 37, 128, 34, 128, 128},
        {0x6F, 128, 25, 128, 10, 128, 128},
        {0x73, 128, 43, 128, 46, 128, 128},
        {0x7F, 128, 55, 128, 64, 128, 128},
        {0x83, 128, 37, 128, 37, 128, 128},
        {0x93, 128, 43, 128, 43, 128, 128},
        {0xC8, 0, 40, 128, 40, 128, 128},
        {0xD5, 2, 40, -3, 40, -8, 0},       // not limited; the voice gets 0
        {0xE5, 253, 40, 258, 40, 263, 255},  // nor here; the voice gets 255
    };
    ImageSample sample;
    sample.volume = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.command));
        sample.panning = c.sample_panning;
        start(song_of(rows_of({{49, 1, c.command, 0, 0}}), {plain_instrument(sample)}, 3));
        const auto values = trace(2, [](const Channel& ch) { return std::pair{ch.volume, ch.panning}; });
        EXPECT_EQ(values[0], std::pair(c.volume_tick_0, c.panning_tick_0));
        EXPECT_EQ(values[1], std::pair(c.volume_tick_1, c.panning_tick_1));
        EXPECT_EQ(replayer.channel_table[0].voice->mix_panning, c.voice_panning);
    }
}

// 0xAy sets the vibrato speed; 0xBy sets the depth on tick 0 and vibrates on
// the later ticks, moving the phase after each.
TEST_F(RowProcessingTest, VolumeColumnVibrato)
{
    start(song_of(rows_of({{49, 1, 0xA8, 0, 0}, {0, 0, 0xBF, 0, 0}}), {plain_instrument()}, 3));
    const auto values =
        trace(6, [](const Channel& c) { return std::pair<int32_t, int>{c.period_delta, c.vibrato_pos}; });
    const std::vector<std::pair<int32_t, int>> expected = {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 8}, {-84, 16}};
    EXPECT_EQ(values, expected);
    EXPECT_EQ(replayer.channel_table[0].vibrato_depth, 15);
}

// When a tremolo row is followed by one without tremolo, the last offset stays in the volume.
TEST_F(RowProcessingTest, TremoloCarry)
{
    start(song_of(rows_of({{49, 1, 0x30, 7, 0x84}, {0, 0, 0, 0, 0}}), {plain_instrument()}, 4));
    const auto values = trace(6, [](const Channel& c) {
        return std::tuple{c.volume, c.volume_delta, c.voice->mix_volume};
    });
    const std::vector<std::tuple<int32_t, int32_t, int32_t>> expected = {
        {32, 0, 64}, {32, 0, 64}, {32, 11, 86}, {32, 16, 96}, {48, 0, 96}, {48, 0, 96},
    };
    EXPECT_EQ(values, expected);
}

// Effects of the first tick, one row per tick; `field` is read after the last row.
TEST_F(RowProcessingTest, FirstTickEffects)
{
    struct Case {
        const char* name;
        std::vector<PatternCell> rows;
        std::function<int32_t(const Song&, const Channel&)> field;
        int32_t expected;
    };
    auto volume = [](const Song&, const Channel& c) { return c.volume; };
    auto panning = [](const Song&, const Channel& c) { return c.panning; };
    auto period = [](const Song&, const Channel& c) { return c.period; };
    auto global_volume = [](const Song& s, const Channel&) { return s.global_volume; };
    const Case cases[] = {
        {"8xx", {{49, 1, 0, 0x08, 0x40}}, panning, 0x40},
        {"C50 stays above 64", {{49, 1, 0, 0x0C, 0x50}}, volume, 80},
        {"G20", {{49, 1, 0, 0x10, 0x20}}, global_volume, 32},
        {"G50 stops at 64", {{49, 1, 0, 0x10, 0x50}}, global_volume, 64},
        {"E8y", {{49, 1, 0, 0x0E, 0x8C}}, panning, 192},
        {"EAy, then EA0 again", {{49, 1, 0x20, 0x0E, 0xA3}, {0, 0, 0, 0x0E, 0xA0}}, volume, 22},
        {"EB0 uses EAy's memory", {{49, 1, 0x20, 0x0E, 0xA3}, {0, 0, 0, 0x0E, 0xB0}}, volume, 16},
        {"EAy stops at 64", {{49, 1, 0, 0x0E, 0xA5}}, volume, 64},
        {"EBy stops at 0", {{49, 1, 0x12, 0x0E, 0xB5}}, volume, 0},
        {"E1y, then E10", {{49, 1, 0, 0x0E, 0x12}, {0, 0, 0, 0x0E, 0x10}}, period, 4592},
        {"E2y, then E20", {{49, 1, 0, 0x0E, 0x23}, {0, 0, 0, 0x0E, 0x20}}, period, 4632},
        {"X1y, then X10", {{49, 1, 0, 0x21, 0x13}, {0, 0, 0, 0x21, 0x10}}, period, 4602},
        {"X2y, then X20", {{49, 1, 0, 0x21, 0x23}, {0, 0, 0, 0x21, 0x20}}, period, 4614},
        {"X3y does nothing", {{49, 1, 0, 0x21, 0x33}}, period, 4608},
        {"F1F", {{0, 0, 0, 0x0F, 0x1F}}, [](const Song& s, const Channel&) { return s.speed; }, 31},
        {"F00", {{0, 0, 0, 0x0F, 0x00}}, [](const Song& s, const Channel&) { return s.speed; }, 0},
        {"F20", {{0, 0, 0, 0x0F, 0x20}}, [](const Song& s, const Channel&) { return s.samples_per_tick; }, 3445},
        {"EE3", {{0, 0, 0, 0x0E, 0xE3}}, [](const Song& s, const Channel&) { return s.pattern_delay_ticks; }, 3},
        {"E4y and E7y", {{0, 0, 0, 0x0E, 0x41}, {0, 0, 0, 0x0E, 0x72}},
         [](const Song&, const Channel& c) { return int32_t{c.wave_control}; }, 0x21},
        {"R00 keeps Rxy", {{0, 0, 0, 0x1B, 0x83}, {0, 0, 0, 0x1B, 0}},
         [](const Song&, const Channel& c) { return c.retrig_volume * 16 + c.retrig_interval; }, 0x83},
        {"P00 keeps Pxy", {{0, 0, 0, 0x19, 0x83}, {0, 0, 0, 0x19, 0}},
         [](const Song&, const Channel& c) { return int32_t{c.panslide_memory}; }, 0x83},
        {"100 keeps 1xx", {{0, 0, 0, 0x01, 0x05}, {0, 0, 0, 0x01, 0}},
         [](const Song&, const Channel& c) { return int32_t{c.porta_up_memory}; }, 5},
        {"200 keeps 2xx", {{0, 0, 0, 0x02, 0x06}, {0, 0, 0, 0x02, 0}},
         [](const Song&, const Channel& c) { return int32_t{c.porta_down_memory}; }, 6},
        {"A00, 500 and 600 keep Axy", {{0, 0, 0, 0x0A, 0x07}, {0, 0, 0, 0x0A, 0}, {0, 0, 0, 5, 0}, {0, 0, 0, 6, 0}},
         [](const Song&, const Channel& c) { return int32_t{c.volslide_memory}; }, 7},
        {"H00 keeps Hxy", {{0, 0, 0, 0x11, 0x21}, {0, 0, 0, 0x11, 0}},
         [](const Song& s, const Channel&) { return int32_t{s.global_slide_memory}; }, 0x21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Song* song = start(song_of(rows_of(c.rows), {plain_instrument()}, 1), starting_global_volume);
        play(static_cast<int>(c.rows.size()));
        EXPECT_EQ(c.field(*song, replayer.channel_table[0]), c.expected);
    }
}

// 9xx starts the next note at xx x 256; 900 repeats the last offset; an offset
// at or past the loop end rewinds the voice instead of starting the note.
TEST_F(RowProcessingTest, SampleOffset)
{
    ImageSample sample;
    sample.loop_end = 0x3000;
    sample.type = 1;
    start(song_of(rows_of({{49, 1, 0, 9, 0x20}, {49, 0, 0, 9, 0}, {49, 0, 0, 9, 0x40}}), {plain_instrument(sample)},
                  1));
    const auto values = trace(3, [](const Channel& c) {
        return std::tuple{c.voice->index, c.voice->position, c.update_flags & (update_trigger | update_rewind)};
    });
    const std::vector<std::tuple<int32_t, int32_t, int>> expected = {
        {0, 0x2000, update_trigger}, {32, 0x2000, update_trigger}, {32, 0, update_rewind}};
    EXPECT_EQ(values, expected);
}

// A delayed note keeps the channel as it was on tick 0 and starts at tick y
// with the cell's volume command.
TEST_F(RowProcessingTest, NoteDelay)
{
    start(song_of(rows_of({{49, 1, 0x20, 0, 0}, {61, 1, 0x30, 0x0E, 0xD3}}), {plain_instrument()}, 6));
    play(6);
    const auto values = trace(6, [](const Channel& c) { return std::tuple{c.period, c.volume, c.update_flags}; });
    const std::vector<std::tuple<int32_t, int32_t, Flags>> expected = {
        {4608, 16, pitch_only}, {4608, 16, pitch_only}, {4608, 16, pitch_only},
        {3840, 32, triggered_with_panning}, {3840, 32, pitch_only}, {3840, 32, pitch_only},
    };
    EXPECT_EQ(values, expected);
    EXPECT_EQ(replayer.channel_table[0].voice, &mixer.voice_table[32]);
    EXPECT_EQ(mixer.voice_table[32].frequency, 16726);

    // A delay of 0, or beyond the row, never starts the note.
    for (uint8_t param : {0xD0, 0xD6}) {
        start(song_of(rows_of({{49, 1, 0, 0, 0}, {61, 1, 0, 0x0E, param}}), {plain_instrument()}, 6));
        play(6);
        const auto flags = trace(6, [](const Channel& c) { return std::pair{c.period, c.update_flags}; });
        EXPECT_EQ(flags, (std::vector<std::pair<int32_t, Flags>>(6, {4608, pitch_only}))) << std::hex << int(param);
    }
}

// E5y writes the sample's finetune: notes computed afterwards, on any channel, use it.
TEST_F(RowProcessingTest, FinetuneIsWrittenToTheSample)
{
    const std::vector<PlacedCell> cells = {
        {0, 0, {49, 1, 0, 0x0E, 0x58}}, {0, 1, {49, 1, 0, 0, 0}}, {1, 0, {49, 1, 0, 0, 0}}};
    Song* song = start(song_of(cells, {plain_instrument()}, 1, 2));
    const auto periods = trace(2, [](const Channel& c) { return c.period; });
    EXPECT_EQ(periods, (std::vector<int32_t>{4608, 4604}));
    EXPECT_EQ(replayer.channel_table[1].period, 4604) << "channel 1 comes after channel 0 on the same row";
    EXPECT_EQ(song->instruments[0].samples[0]->finetune, 8);
}

// Where the key map finds no sample (a missing instrument, or one without
// samples) the channel plays the shared silent stand-in, which E5y leaves alone.
TEST_F(RowProcessingTest, FinetuneLeavesTheSilentSampleAlone)
{
    for (const uint8_t instrument : {2, 3}) {
        start(song_of(rows_of({{49, instrument, 0, 0x0E, 0x58}}), {plain_instrument(), ImageInstrument{}}, 1));
        play(1);
        EXPECT_EQ(replayer.channel_table[0].voice->sample, &silent_sample) << int(instrument);
        EXPECT_EQ(silent_sample.finetune, 0) << int(instrument);
    }
}

class PositionEffectsTest : public ReplayTest {
protected:
    // Three orders of a 40-row pattern with the given cells (two channels), at speed 1.
    Song* start_two_channels(const std::vector<PlacedCell>& cells, uint8_t orders = 3)
    {
        ImageSong description = make_song(2);
        description.initial_speed = 1;
        description.patterns = {pattern_with(40, 2, cells)};
        description.orders.assign(orders, 0);
        return start(description);
    }
};

TEST_F(PositionEffectsTest, JumpsAndBreaks)
{
    struct Case {
        const char* name;
        std::vector<PlacedCell> cells;
        uint8_t orders;
        int32_t next_order, next_row;
    };
    const Case cases[] = {
        {"D1F goes to row 25", {{0, 0, {0, 0, 0, 0x0D, 0x1F}}}, 3, 1, 25},
        {"D64 goes to row 0", {{0, 0, {0, 0, 0, 0x0D, 0x64}}}, 3, 1, 0},
        {"a break on the last order goes to order 0", {{0, 0, {0, 0, 0, 0x0D, 0x10}}}, 1, 0, 10},
        {"B02", {{0, 0, {0, 0, 0, 0x0B, 2}}}, 3, 2, 0},
        {"B05 beyond the song goes to order 0", {{0, 0, {0, 0, 0, 0x0B, 5}}}, 3, 0, 0},
        {"B then D: the jump's order at the break's row",
         {{0, 0, {0, 0, 0, 0x0B, 2}}, {0, 1, {0, 0, 0, 0x0D, 0x10}}}, 3, 2, 10},
        {"D then B: the jump wins", {{0, 0, {0, 0, 0, 0x0D, 0x10}}, {0, 1, {0, 0, 0, 0x0B, 2}}}, 3, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Song* song = start_two_channels(c.cells, c.orders);
        play(1);
        EXPECT_EQ(song->next_order, c.next_order);
        EXPECT_EQ(song->next_row, c.next_row);
    }
}

TEST_F(PositionEffectsTest, TheLaterChannelWins)
{
    Song* song = start_two_channels({{0, 0, {0, 0, 0, 0x0F, 3}}, {0, 1, {0, 0, 0, 0x0F, 5}},
                                     {1, 0, {0, 0, 0, 0x0E, 0xE2}}, {1, 1, {0, 0, 0, 0x0E, 0xE0}}});
    play(1);
    EXPECT_EQ(song->speed, 5);
    play(5);
    EXPECT_EQ(song->row, 1);
    EXPECT_EQ(song->pattern_delay_ticks, 0) << "EE0 cancels the delay of an earlier channel";
    play(5);
    EXPECT_EQ(song->row, 2);
}

// Channel 1's volume column marks each row with its number, so its volume
// names the row processed last.
TEST_F(PositionEffectsTest, PatternLoop)
{
    std::vector<PlacedCell> cells = {{1, 0, {0, 0, 0, 0x0E, 0x60}}, {3, 0, {0, 0, 0, 0x0E, 0x62}}};
    for (int row = 0; row < 6; ++row)
        cells.push_back({row, 1, {0, 0, static_cast<uint8_t>(0x10 + row), 0, 0}});
    start_two_channels(cells);
    const auto rows = trace(11, [](const Channel& c) { return c.volume; }, 1);
    EXPECT_EQ(rows, (std::vector<int32_t>{0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 4}));
}

// A loop back to row 0 leaves row -1 for the rest of the loop row: those ticks
// read no cells.
TEST_F(PositionEffectsTest, PatternLoopToRowZero)
{
    std::vector<PlacedCell> cells = {{1, 0, {0, 0, 0, 0x0E, 0x61}}};
    for (int row = 0; row < 3; ++row)
        cells.push_back({row, 1, {0, 0, static_cast<uint8_t>(0x10 + row), 0x0A, 0x10}});
    Song* song = start_two_channels(cells);
    song->speed = 2;
    const auto values = trace(10, [](const Channel& c) { return c.volume; }, 1);
    // Each row's volume slide adds 1 on its second tick, except on row 1's first pass.
    EXPECT_EQ(values, (std::vector<int32_t>{0, 1, 1, 1, 0, 1, 1, 2, 2, 3}));
}

}  // namespace
