/*
 * Tests the sequencer's tick length, the state song_start sets, and which order position and row
 * each tick lands on. play_ticks drives song_tick directly and records the position after each
 * tick. An optional callback then edits the pending position, speed or pattern delay, as row
 * effects would. expand turns runs of one row held for a number of ticks into the same per-tick
 * list, so expected sequences stay short. Every test resets the engine and configures audio at
 * 44100 before loading a song.
 */
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "mixer/mixer.h"
#include "output/audio.h"
#include "replay/channel.h"
#include "replay/replayer.h"
#include "replay/sequencer.h"
#include "tests/support/engine_reset.h"
#include "tests/support/song_builder.h"

namespace {

using Visits = std::vector<std::pair<int, int>>;  // order position and row played on each tick

struct RowRun {
    int order;
    int row;
    int ticks;
};

// Each run adds `ticks` copies of its position, so {0, 0, 2}, {0, 1, 1} gives (0,0), (0,0), (0,1).
Visits expand(const std::vector<RowRun>& runs)
{
    Visits visits;
    for (const RowRun& run : runs)
        visits.insert(visits.end(), run.ticks, {run.order, run.row});
    return visits;
}

// Runs ticks from the start; `after_tick(song, n)` acts as row effects would,
// right after tick n.
Visits play_ticks(Song* song, int ticks, const std::function<void(Song*, int)>& after_tick = {})
{
    Visits visits;
    for (int n = 0; n < ticks; ++n) {
        song_tick(song);
        // Recorded before the callback runs, so a change made after tick n first shows in a later
        // entry, at the next row start.
        visits.emplace_back(song->order_position, song->row);
        if (after_tick)
            after_tick(song, n);
    }
    return visits;
}

ImagePattern pattern_of(int rows)
{
    ImagePattern pattern;
    pattern.rows = rows;
    return pattern;
}

class SequencerTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The engine is reset first so that channel and voice tables left by another test do not
        // leak into this one.
        reset_engine();
        audio_configure(44100);
    }

    // Two patterns of 3 and 2 rows at speed 2; order 2 names a missing pattern.
    static ImageSong two_patterns()
    {
        ImageSong song = make_song(2);
        song.initial_speed = 2;
        song.patterns = {pattern_of(3), pattern_of(2)};
        // Pattern 9 does not exist, so order 2 exercises the missing-pattern path, and the restart
        // position sends the song back to order 1 afterwards.
        song.orders = {0, 1, 9};
        song.restart_position = 1;
        return song;
    }
};

TEST_F(SequencerTest, TickLengthFromTheTempo)
{
    // Each pair is BPM and frames per tick, 2.5 x 44100 / BPM rounded to nearest. For example, 100
    // gives 1102.5, which rounds up to 1103, and 125 gives exactly 882.
    const std::pair<int, int> worked[] = {{100, 1103}, {125, 882}, {129, 855}, {84, 1313}, {36, 3063},
                                          {60, 1838},  {140, 788}, {180, 613}, {32, 3445}, {255, 432}};
    LoadedSong song(make_song(1));
    for (auto [bpm, frames] : worked) {
        set_bpm(song.get(), bpm);
        EXPECT_EQ(song->bpm, bpm);
        EXPECT_EQ(song->samples_per_tick, frames) << bpm;
    }
    // 110250 / BPM with exact halves rounded up, over the whole range.
    for (int bpm = 1; bpm <= 255; ++bpm) {
        set_bpm(song.get(), bpm);
        // Adding bpm before dividing by 2 x bpm rounds to nearest with halves going up. For BPM
        // 100: (220500 + 100) / 200 = 1103.
        ASSERT_EQ(song->samples_per_tick, (2 * 110250 + bpm) / (2 * bpm)) << bpm;
    }
    // A BPM of 0 is raised to 1 rather than dividing by zero, giving the longest tick of 110250
    // frames.
    set_bpm(song.get(), 0);
    EXPECT_EQ(song->bpm, 1);
    EXPECT_EQ(song->samples_per_tick, 110250);
}

TEST_F(SequencerTest, StartState)
{
    ImageSong description = two_patterns();
    description.initial_bpm = 129;
    LoadedSong song(description);
    // These fields get non-start values so the test can tell that song_start overwrites them,
    // while global_slide_memory is checked to survive.
    song->row = 7;
    song->next_row = 3;
    song->elapsed_ms = 99;
    song->global_slide_memory = 5;
    replayer.channel_table[1].volume = 40;
    // Channel 2 lies past the two channels of make_song(2), so song_start must leave its volume
    // and voice alone.
    replayer.channel_table[2].volume = 40;

    song_start(song.get(), starting_global_volume);
    EXPECT_EQ(song->next_order, -1);
    EXPECT_EQ(song->next_row, -1);
    EXPECT_EQ(song->row, 0);
    EXPECT_EQ(song->order_position, 0);
    EXPECT_EQ(song->samples_to_tick, 0);
    EXPECT_EQ(song->tick, 0);
    EXPECT_EQ(song->elapsed_ms, 0);
    EXPECT_EQ(song->global_volume, 92);
    EXPECT_EQ(song->speed, 2);
    EXPECT_EQ(song->bpm, 129);
    EXPECT_EQ(song->samples_per_tick, 855);
    EXPECT_EQ(song->global_slide_memory, 5);
    EXPECT_EQ(song->tick_handler, &song_tick);
    EXPECT_EQ(replayer.channel_table[1].volume, 0);
    EXPECT_EQ(replayer.channel_table[1].voice, &mixer.voice_table[1]);
    EXPECT_EQ(replayer.channel_table[2].volume, 40) << "channels beyond the song's are left alone";
    EXPECT_EQ(replayer.channel_table[2].voice, nullptr);
}

TEST_F(SequencerTest, RowsOrdersAndRestart)
{
    LoadedSong song(two_patterns());
    // At speed 2 each row lasts two ticks: three rows of order 0, two of order 1, the single row
    // of the missing order 2, then the restart at order 1.
    song_start(song.get(), 64);
    // The missing pattern plays as one row, then the song continues at its restart position.
    EXPECT_EQ(play_ticks(song.get(), 18),
              expand({{0, 0, 2}, {0, 1, 2}, {0, 2, 2}, {1, 0, 2}, {1, 1, 2}, {2, 0, 2}, {1, 0, 2}, {1, 1, 2},
                      {2, 0, 2}}));
}

TEST_F(SequencerTest, PendingPositionsDelaysAndSpeedZero)
{
    struct Case {
        const char* name;
        std::function<void(Song*, int)> after_tick;
        std::vector<RowRun> expected;
    };
    const Case cases[] = {
        {"jump set on row 0 goes to order 1 row 1 at the next row start",
         [](Song* s, int n) {
             if (n == 0) {
                 s->next_order = 1;
                 s->next_row = 1;
             }
         },
         {{0, 0, 2}, {1, 1, 2}, {2, 0, 2}}},
        {"a pending row beyond the pattern plays as a row without cells, then the next order",
         [](Song* s, int n) {
             if (n == 0)
                 s->next_row = 5;
         },
         {{0, 0, 2}, {0, 5, 2}, {1, 0, 2}}},
        {"a pattern delay of twice the speed makes the row last three times as long",
         [](Song* s, int n) {
             // Set after tick 2, which is row 1's first tick, so that row lasts its 2 ticks plus 4
             // delay ticks.
             if (n == 2)
                 s->pattern_delay_ticks = 2 * s->speed;
         },
         {{0, 0, 2}, {0, 1, 6}, {0, 2, 2}}},
        {"speed 0 starts a row on every tick",
         [](Song* s, int n) {
             // After this, the rest of row 1 is cut short and every later tick starts a new row.
             if (n == 1)
                 s->speed = 0;
         },
         {{0, 0, 2}, {0, 1, 1}, {0, 2, 1}, {1, 0, 1}, {1, 1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadedSong song(two_patterns());
        song_start(song.get(), 64);
        const Visits expected = expand(c.expected);
        EXPECT_EQ(play_ticks(song.get(), static_cast<int>(expected.size()), c.after_tick), expected);
    }
}

// Ticks on a row that has no cells touch no channel. The auto-vibrato of
// instrument 0 shows when channels are worked on: its phase moves every tick.
TEST_F(SequencerTest, RowsOutsideThePatternReadNoCells)
{
    ImageSong description = two_patterns();
    ImageInstrument vibrating = instrument_with(ImageSample{});
    // With rate 1, autovib_pos grows by one on each tick that processes channel 0, so it counts
    // the ticks that touched channels.
    vibrating.vibrato_rate = 1;
    description.instruments = {vibrating};
    LoadedSong song(description);
    song_start(song.get(), 64);
    const Channel& channel = replayer.channel_table[0];

    song_tick(song.get());
    EXPECT_EQ(channel.autovib_pos, 1);
    // What a pattern loop back to row 0 leaves for the rest of the row: row -1.
    song->row = -1;
    song_tick(song.get());
    EXPECT_EQ(channel.autovib_pos, 1);
    // Row 7 is past the end of the 3-row pattern, so its two ticks also leave the counter at 1.
    song->next_row = 7;
    play_ticks(song.get(), 2);
    EXPECT_EQ(song->row, 7);
    EXPECT_EQ(channel.autovib_pos, 1);
    // Order 1 row 0, then the missing pattern of order 2.
    play_ticks(song.get(), 4);
    // Only these four in-pattern ticks advance the counter, from 1 to 5.
    EXPECT_EQ(channel.autovib_pos, 5);
    play_ticks(song.get(), 2);
    EXPECT_EQ(song->order_position, 2);
    EXPECT_EQ(channel.autovib_pos, 5);
}

}  // namespace
