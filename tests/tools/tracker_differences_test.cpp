// What convert tells a musician about where the player differs from the
// trackers: the tick lengths, the G40 that keeps the trackers' level, the
// survey of one pass, the report's lines (those for effects the player takes
// its own way among them) and the banner made from a module.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "song/effect_numbers.h"
#include "song/image_check.h"
#include "tests/support/xm_builder.h"
#include "tools/convert/tempo_drift.h"
#include "tools/convert/tracker_effects.h"
#include "tools/convert/tracker_level.h"
#include "tools/convert/xm_convert.h"
#include "tools/render/playback_survey.h"
#include "tools/report/effect_differences.h"
#include "tools/report/tracker_report.h"
#include "tools/songtool/song_banner.h"
#include "tools/xm/xm_reader.h"

namespace {

// Builds XM bytes with build_xm and parses them back with read_xm, so each test works on the
// module the reader makes; a parse fault fails the test with its message.
XmModule read_module(const XmFile& file)
{
    const std::vector<uint8_t> bytes = build_xm(file);
    XmModule module;
    const auto fault = read_xm(bytes.data(), bytes.size(), module);
    EXPECT_FALSE(fault) << fault->message;
    return module;
}

std::vector<uint8_t> image_of(const XmModule& module)
{
    // Converts with default options and runs check_song_image on the result, so every survey below
    // plays an image the checker accepts.
    const std::vector<uint8_t> image = write_song_image(convert_xm(module, {}).song);
    const auto fault = check_song_image(image.data(), image.size());
    EXPECT_FALSE(fault) << fault->message;
    return image;
}

// Makes a square wave of period 32: samples 0 to 15 of each period are +amplitude, samples 16 to
// 31 are -amplitude.
std::vector<int16_t> square(std::size_t count, int amplitude)
{
    std::vector<int16_t> data(count);
    for (std::size_t i = 0; i < count; ++i)
        data[i] = static_cast<int16_t>(i % 32 < 16 ? amplitude : -amplitude);
    return data;
}

// One looping instrument on every channel, a note on row 0 of each.
XmFile looping_module(uint16_t channels, int amplitude, uint8_t volume = 64)
{
    XmFile file;
    file.channels = channels;
    file.patterns = {xm_pattern(8, channels)};
    for (uint16_t c = 0; c < channels; ++c)
        xm_cell(file.patterns[0], channels, 0, c) = {49, 1, 0, 0, 0};
    file.instruments = {xm_instrument_with(
        {.data = square(2048, amplitude), .loop_start = 0, .loop_length = 2048, .loop_bits = 1, .volume = volume})};
    return file;
}

bool has_line(const std::vector<std::string>& lines, const std::string& start)
{
    // True when any line begins with start. Tests match on a line's opening words when the rest
    // holds numbers they don't pin.
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.starts_with(start); });
}

constexpr uint16_t two_channels = 2;

// Instrument 1 loops its whole sample of 2048; instrument 2 loops the first
// 1024 of 2048 and has a volume and a panning envelope. Both channels start a
// note of instrument 1 on row 0.
XmFile two_instruments()
{
    XmFile file;
    file.channels = two_channels;
    file.patterns = {xm_pattern(8, two_channels)};
    for (uint16_t c = 0; c < two_channels; ++c)
        xm_cell(file.patterns[0], two_channels, 0, c) = {49, 1, 0, 0, 0};
    XmFileInstrument whole = xm_instrument_with(
        {.data = square(2048, 8000), .loop_start = 0, .loop_length = 2048, .loop_bits = 1});
    XmFileInstrument half = xm_instrument_with(
        {.data = square(2048, 8000), .loop_start = 0, .loop_length = 1024, .loop_bits = 1});
    for (XmEnvelope* envelope : {&half.volume_envelope, &half.panning_envelope}) {
        envelope->count = 2;
        envelope->points[0] = {0, 32};
        envelope->points[1] = {16, 64};
        envelope->type = envelope_on;
    }
    file.instruments = {whole, half};
    return file;
}

// One cell to place into pattern 0 of two_instruments; row and channel count from 0.
struct CellAt {
    int row;
    int channel;
    PatternCell cell;
};

// Places the cells over the row-0 notes, so a cell at row 0 replaces a note. Returns only the
// effect-difference lines, not the full report.
std::vector<std::string> lines_for(const std::vector<CellAt>& cells)
{
    XmFile file = two_instruments();
    for (const CellAt& at : cells)
        xm_cell(file.patterns[0], two_channels, at.row, at.channel) = at.cell;
    return effect_differences(read_module(file));
}

// Short name for the extended effect, whose param's high nibble picks the command, as in 0xC0 for
// EC0 or 0xD2 for ED2.
constexpr uint8_t E = effect_extended;

}  // namespace

TEST(TempoDrift, PlayerRoundsTheTickWhereTrackersCutIt)
{
    struct Case {
        int32_t bpm;
        int32_t player;
        int32_t tracker;
        double ms_per_minute;
    } cases[] = {
        {125, 882, 882, 0},       // exact
        {140, 788, 787, 76.24},   // 787.5: the half rounds up
        {135, 817, 816, 73.53},   // 816.67
        {108, 1021, 1020, 58.82}, // 1020.83
        {100, 1103, 1102, 54.45}, // 1102.5
        {130, 848, 848, 0},       // 848.08: below the half
        {32, 3445, 3445, 0},      // 3445.31
        {0, 110250, 110250, 0},   // counts as 1
    };
    // Expected lengths are 2.5 × 44100 / bpm frames. The player rounds to the nearest frame (140
    // BPM gives 787.5, so 788), while the tracker column keeps the whole part, 787. The drift is
    // one frame per tracker tick over a minute: 60 × 44100 / 787 ≈ 3362 frames, or 76.24 ms at
    // 44.1 frames per ms.
    for (const Case& c : cases) {
        EXPECT_EQ(player_tick_frames(c.bpm), c.player) << c.bpm;
        EXPECT_EQ(tracker_tick_frames(c.bpm), c.tracker) << c.bpm;
        EXPECT_NEAR(drift_ms_per_minute(c.bpm), c.ms_per_minute, 0.01) << c.bpm;
    }
}

TEST(TrackerLevel, WritesG40IntoTheFirstFreeEffectColumnOrSaysWhyNot)
{
    XmFile file = looping_module(4, 8000);
    // Restarting at order 1 means pattern 0's first row plays only once; the G40 edit relies on
    // this below.
    file.restart_position = 1;
    file.orders = {0, 1};
    file.patterns.push_back(xm_pattern(8, 4));
    // Channel 1's effect column is taken by a set-volume effect.
    xm_cell(file.patterns[0], 4, 0, 0).effect = effect_set_volume;  // used
    xm_cell(file.patterns[0], 4, 0, 0).param = 0x20;
    // Channel 2's volume-column panning needs its effect column, so the first free column is
    // channel 3's.
    xm_cell(file.patterns[0], 4, 0, 1).volume = 0xC4;  // panning, which becomes an effect
    {
        XmModule module = read_module(file);
        const TrackerLevelEdit edit = keep_tracker_level(module);
        EXPECT_TRUE(edit.done);
        EXPECT_EQ(edit.account, "G40 on the first row, channel 3, sets the trackers' level");
        // Cells are stored row by row, so index 2 is row 0 at channel index 2, told as channel 3
        // in the account.
        const PatternCell& cell = module.patterns[0].cells[2];
        EXPECT_EQ(cell.effect, effect_set_global_volume);
        EXPECT_EQ(cell.param, 0x40);
        EXPECT_TRUE(sets_global_volume_at_start(module));
        // A second call sees the G40 the first one wrote and gives that as its account.
        EXPECT_EQ(keep_tracker_level(module).account, "the first row sets the global volume already");
    }
    {
        // Its own global volume slide elsewhere is fine while the first row plays once.
        XmFile sliding = file;
        // Adds a global volume slide on order 1, row 3. With restart 1, playback never returns to
        // order 0's first row, so the edit is still done.
        xm_cell(sliding.patterns[1], 4, 3, 0) = {0, 0, 0, effect_global_volume_slide, 0x02};
        XmModule module = read_module(sliding);
        EXPECT_TRUE(keep_tracker_level(module).done);
        // With restart 0 the first row plays again after the slide has changed the global volume,
        // so the edit is refused and the cell is left as it was.
        sliding.restart_position = 0;
        module = read_module(sliding);
        const TrackerLevelEdit refused = keep_tracker_level(module);
        EXPECT_FALSE(refused.done);
        EXPECT_EQ(refused.account, "the module changes the global volume itself and plays its first row again");
        EXPECT_EQ(module.patterns[0].cells[2].effect, 0);
    }
    {
        XmFile full = file;
        for (int c = 1; c < 4; ++c)
            xm_cell(full.patterns[0], 4, 0, c).effect = effect_speed_or_tempo;
        XmModule module = read_module(full);
        const TrackerLevelEdit refused = keep_tracker_level(module);
        EXPECT_FALSE(refused.done);
        EXPECT_EQ(refused.account, "no channel has a free effect column on the first row");
    }
}

TEST(TrackerLevel, TheConvertedSongPlaysAtTheTrackersLevel)
{
    // One channel at amplitude 16000, surveyed for 44100 frames before and after the edit.
    XmModule module = read_module(looping_module(1, 16000));
    const PlaybackSurvey player_level = survey_playback(image_of(module).data(), 44100);
    ASSERT_TRUE(keep_tracker_level(module).done);
    const PlaybackSurvey tracker_level = survey_playback(image_of(module).data(), 44100);
    // The peak scales with the starting global volume, 64 instead of the player's 92; the report's
    // level line gives the same pair.
    EXPECT_NEAR(double(tracker_level.peak) / player_level.peak, 64.0 / 92, 0.01);
}

TEST(PlaybackSurvey, CountsTicksPerTempoOverOnePass)
{
    XmFile file = looping_module(1, 8000);
    // Order 0 plays at 125 BPM and order 1 switches to 140 on its first row. came_round shows the
    // pass ended within the 600 × 44100 frame limit.
    file.bpm = 125;
    file.orders = {0, 1};
    file.patterns.push_back(xm_pattern(8, 1));
    xm_cell(file.patterns[1], 1, 0, 0) = {0, 0, 0, effect_speed_or_tempo, 140};
    const PlaybackSurvey survey = survey_playback(image_of(read_module(file)).data(), 600 * 44100);
    EXPECT_TRUE(survey.came_round);
    // Eight rows of six ticks at each tempo; at 140 BPM each tick is 788 frames.
    EXPECT_EQ(survey.ticks_at_bpm, (std::map<int32_t, uint64_t>{{125, 48}, {140, 48}}));
    // 48 × 882 + 48 × 788 = 42336 + 37824 = 80160 frames for the pass.
    EXPECT_EQ(survey.frames, 48u * 882 + 48u * 788);

    // With a limit of 10000 frames the survey stops short of the pass and counts exactly the
    // limit.
    const PlaybackSurvey cut = survey_playback(image_of(read_module(file)).data(), 10000);
    EXPECT_FALSE(cut.came_round);
    EXPECT_EQ(cut.frames, 10000u);
}

TEST(PlaybackSurvey, FindsVoicesTooQuietForThePlayer)
{
    // An envelope held at level 1: at sample volume 32 the voice's gains come
    // to 0 while a tracker plays it at 1/128 of full level; at 64 it sounds.
    struct Case {
        uint8_t volume;
        bool cut;
    } cases[] = {{32, true}, {64, false}};
    for (const Case& c : cases) {
        XmFile file = looping_module(1, 8000, c.volume);
        XmEnvelope& envelope = file.instruments[0].volume_envelope;
        envelope.count = 2;
        envelope.points[0] = {0, 1};
        envelope.points[1] = {10, 1};
        envelope.type = envelope_on;
        const PlaybackSurvey survey = survey_playback(image_of(read_module(file)).data(), 600 * 44100);
        SCOPED_TRACE(int(c.volume));
        if (c.cut) {
            // Every frame of the pass counts as cut, the instrument is named by its number from 1,
            // and nothing reaches the output, so the peak is 0.
            EXPECT_EQ(survey.quiet_cut_frames, survey.frames);
            EXPECT_EQ(survey.quiet_cut_instruments, std::set<unsigned>{1});
            EXPECT_NEAR(20 * std::log10(survey.loudest_quiet_cut), -42.1, 0.05);
            EXPECT_EQ(survey.peak, 0);
        } else {
            EXPECT_EQ(survey.quiet_cut_frames, 0u);
            EXPECT_TRUE(survey.quiet_cut_instruments.empty());
            EXPECT_GT(survey.peak, 0);
        }
    }
}

TEST(PlaybackSurvey, MeasuresPeakAndClipping)
{
    // Two channels at 4000 stay under full scale; eight channels at 30000 sum past it.
    const PlaybackSurvey quiet = survey_playback(image_of(read_module(looping_module(2, 4000))).data(), 44100);
    EXPECT_GT(quiet.peak, 1000);
    EXPECT_LT(quiet.peak, 32767);
    EXPECT_EQ(quiet.full_scale_samples, 0u);
    const PlaybackSurvey loud = survey_playback(image_of(read_module(looping_module(8, 30000))).data(), 44100);
    // 32768 is the magnitude of the most negative 16-bit sample, the peak at full scale; more than
    // half the frames reach it.
    EXPECT_EQ(loud.peak, 32768);
    EXPECT_GT(loud.full_scale_samples, loud.frames / 2);
}

TEST(TrackerReport, TellsOnlyWhatAppliesWithItsNumbers)
{
    XmFile file = looping_module(1, 8000);
    // Giving the instrument auto-vibrato brings in the auto-vibrato line.
    file.instruments[0].vibrato_depth = 4;
    file.instruments[0].vibrato_rate = 8;
    XmFile plain = looping_module(1, 8000);
    // plain already sets G40 on its first row, so its report has no level line.
    xm_cell(plain.patterns[0], 1, 0, 0) = {49, 1, 0, effect_set_global_volume, 0x40};

    // The survey is filled in by hand, so each line's numbers follow from these fields alone.
    PlaybackSurvey survey;
    survey.frames = 60 * 44100;
    survey.came_round = true;
    survey.ticks_at_bpm = {{125, 1000}, {140, 3000}};
    survey.peak = 16384;
    // 140 BPM has 3000 of the 4000 ticks, which is 75 %. Each of those ticks is one frame longer
    // than a tracker's, so 3000 frames / 44.1 ≈ 68 ms over the pass. 125 BPM has no drift and gets
    // no line. The level gap is 20 log10(92/64) ≈ 3.15, printed as 3.2 dB, and a peak of 16384 is
    // 20 log10(16384/32768) ≈ -6.0 dBFS.
    const std::vector<std::string> lines = tracker_differences(read_module(file), survey);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "tempo 140 BPM (75 % of the ticks): a tick lasts 788 frames, 787 in trackers: 76.2 ms behind "
                         "a tracker per minute",
                         "over one pass the song falls 68 ms behind a tracker",
                         "auto-vibrato in instrument 1: the player reads its wave before moving on, one tick later "
                         "than trackers",
                         "level: the player starts at global volume 92, trackers at 64: 3.2 dB louder "
                         "(--tracker-level starts it at theirs)",
                         "peak -6.0 dBFS: no sample clips"}));

    // Only 125 BPM remains, which matches trackers, so there is no tempo line.
    survey.ticks_at_bpm = {{125, 1000}};
    survey.quiet_cut_frames = 44100 * 3 / 2;
    survey.quiet_cut_instruments = {1, 3};
    survey.loudest_quiet_cut = 0.01;
    survey.peak = 32768;
    // 5292 is 0.100 % of two samples for each of the 2646000 frames. The 66150 quiet frames are
    // 1.5 s, and a loudest quiet cut of 0.01 is -40 dB.
    survey.full_scale_samples = 5292;
    const std::vector<std::string> other = tracker_differences(read_module(plain), survey);
    EXPECT_FALSE(has_line(other, "tempo"));
    EXPECT_FALSE(has_line(other, "auto-vibrato"));
    EXPECT_FALSE(has_line(other, "level:"));
    EXPECT_EQ(other, (std::vector<std::string>{
                         "quiet voices: for 1.5 s of the pass a voice lies below the player's smallest gain and is "
                         "silent where a tracker plays it at up to -40 dB (instruments 1, 3)",
                         "peak 0.0 dBFS: 5292 samples (0.100 %) at full scale, clipped"}));
}

// Quiet voices are told only for as long as the line can show: a time that
// would print as 0.0 s leaves the line out.
TEST(TrackerReport, LeavesOutQuietVoicesTooShortToShow)
{
    const XmModule module = read_module(looping_module(1, 8000));
    PlaybackSurvey survey;
    survey.frames = 60 * 44100;
    survey.came_round = true;
    survey.quiet_cut_instruments = {2};
    survey.loudest_quiet_cut = 0.01;
    struct Case {
        uint64_t frames;
        std::string says;  // empty: no line
    } cases[] = {
        {1, ""},
        {2204, ""},  // 0.04998 s
        {2205, "quiet voices: for 0.1 s of the pass"},
        {44100 * 60, "quiet voices: for 60.0 s of the pass"},
    };
    // A line appears only when the time prints as at least 0.1 s. 2204 frames are 0.04998 s, which
    // prints as 0.0; 2205 frames are 0.05 s, which prints as 0.1.
    for (const Case& c : cases) {
        survey.quiet_cut_frames = c.frames;
        const std::vector<std::string> lines = tracker_differences(module, survey);
        EXPECT_EQ(has_line(lines, "quiet voices"), !c.says.empty()) << c.frames;
        EXPECT_TRUE(c.says.empty() || has_line(lines, c.says)) << c.frames;
    }
}

TEST(EffectDifferences, OneLineWhereTheModuleUsesADifferenceNoneWhereItComesClose)
{
    // Channels in the lines count from 1, so a cell at channel index 0 is told as channel 1.
    const std::string at_row_2 = "order 0, row 2, channel 1: ";
    struct Case {
        const char* what;
        std::vector<CellAt> cells;
        std::string line;  // empty: none
    } cases[] = {
        {"9xx at the loop's end, which ends the sample", {{2, 0, {49, 1, 0, effect_sample_offset, 0x08}}},
         at_row_2 + "9xx at or past the sample's end rewinds the voice that was playing instead of starting the "
                    "note; trackers stop the note"},
        {"9xx within the sample", {{2, 0, {49, 1, 0, effect_sample_offset, 0x07}}}, ""},
        {"9xx past the loop, within the sample", {{2, 0, {49, 2, 0, effect_sample_offset, 0x05}}},
         at_row_2 + "9xx past the loop's end rewinds the voice that was playing instead of starting the note; "
                    "trackers play the note from there"},
        {"9xx from memory",
         {{1, 0, {49, 1, 0, effect_sample_offset, 0x09}}, {2, 0, {49, 1, 0, effect_sample_offset, 0}}},
         "order 0, row 1, channel 1 and 1 more: 9xx at or past the sample's end rewinds the voice that was playing "
         "instead of starting the note; trackers stop the note"},
        {"9xx without a note past the playing sample's end", {{2, 0, {0, 0, 0, effect_sample_offset, 0x20}}},
         at_row_2 + "9xx without a note, at or past the playing sample's end, plays it again from its start; "
                    "trackers leave it playing"},
        {"9xx without a note, then a note",
         {{2, 0, {0, 0, 0, effect_sample_offset, 0x04}}, {4, 0, {49, 1, 0, 0, 0}}},
         at_row_2 + "9xx without a note starts the channel's next note at its offset; trackers start that note at "
                    "its beginning"},
        {"9xx without a note, then a note with its own 9xx",
         {{2, 0, {0, 0, 0, effect_sample_offset, 0x04}}, {4, 0, {49, 1, 0, effect_sample_offset, 0x01}}}, ""},
        {"9xx without a note, then a note of a sample too short for the offset",
         {{2, 0, {0, 0, 0, effect_sample_offset, 0x06}}, {4, 0, {49, 2, 0, 0, 0}}}, ""},
        {"9xx without a note and no note after", {{2, 0, {0, 0, 0, effect_sample_offset, 0x04}}}, ""},
        {"key-off with ED2", {{2, 0, {key_off_note, 0, 0, E, 0xD2}}},
         at_row_2 + "a key-off with EDy starts the last note again at tick y; trackers release it at tick y"},
        {"key-off with ED0", {{2, 0, {key_off_note, 0, 0, E, 0xD0}}}, ""},
        {"K03", {{2, 0, {0, 0, 0, effect_key_off, 3}}},
         at_row_2 + "Kxx releases the note on the row's first tick; trackers at tick xx"},
        {"K09 at speed 6", {{2, 0, {0, 0, 0, effect_key_off, 9}}},
         at_row_2 + "Kxx releases the note on the row's first tick; trackers never, the row being shorter than xx "
                    "ticks"},
        {"K00", {{2, 0, {0, 0, 0, effect_key_off, 0}}}, ""},
        {"key-off with an instrument without volume envelope", {{2, 0, {key_off_note, 1, 0, 0, 0}}},
         at_row_2 + "a key-off with an instrument number silences the note at once; trackers fade it out"},
        {"key-off with an instrument with a volume envelope", {{2, 0, {key_off_note, 2, 0, 0, 0}}}, ""},
        {"EC0", {{2, 0, {0, 0, 0, E, 0xC0}}}, at_row_2 + "EC0 leaves the note sounding; trackers cut it at once"},
        {"EC1", {{2, 0, {0, 0, 0, E, 0xC1}}}, ""},
        {"E90 without a note", {{2, 0, {0, 0, 0, E, 0x90}}},
         at_row_2 + "E90 without a note does not restart the note; trackers restart it on the row's first tick"},
        {"E90 with a note", {{2, 0, {49, 1, 0, E, 0x90}}}, ""},
        {"ED2 alone", {{2, 0, {0, 0, 0, E, 0xD2}}},
         at_row_2 + "EDy without a note or an instrument starts the last note again at tick y; trackers leave it "
                    "playing"},
        {"ED2 with a note", {{2, 0, {49, 1, 0, E, 0xD2}}}, ""},
        {"ED9 alone at speed 6", {{2, 0, {0, 0, 0, E, 0xD9}}}, ""},
        {"L04 on an instrument with a panning envelope", {{2, 0, {0, 2, 0, effect_envelope_position, 4}}},
         at_row_2 + "Lxx moves the volume envelope only; trackers move the panning envelope too"},
        {"L04 on an instrument without", {{2, 0, {0, 1, 0, effect_envelope_position, 4}}}, ""},
        {"volume-column tone portamento with a note", {{2, 0, {52, 0, 0xF4, 0, 0}}},
         at_row_2 + "a volume-column tone portamento with a note jumps to the note; trackers slide to it"},
        {"volume-column tone portamento without a note", {{2, 0, {0, 0, 0xF4, 0, 0}}}, ""},
        {"volume-column tone portamento beside 3xx", {{2, 0, {52, 0, 0xF4, effect_tone_portamento, 0}}}, ""},
        {"E54", {{2, 0, {0, 0, 0, E, 0x54}}},
         at_row_2 + "E5y sets the sample's finetune to y for its later notes on every channel; trackers set "
                    "(y - 8) x 16 for this row's note"},
        {"EE2 and EE3 in one row", {{2, 0, {0, 0, 0, E, 0xE2}}, {2, 1, {0, 0, 0, E, 0xE3}}},
         "order 0, row 2, channel 2: several EEx in one row: the last channel's sets the delay; trackers take the "
         "first channel's"},
        {"EE2 twice in one row", {{2, 0, {0, 0, 0, E, 0xE2}}, {2, 1, {0, 0, 0, E, 0xE2}}}, ""},
        {"EE2 with a fine volume slide", {{2, 0, {0, 0, 0, E, 0xE2}}, {2, 1, {0, 0, 0x85, 0, 0}}},
         "order 0, row 2, channel 2: EEx plays the row's first-tick slides once; trackers apply them again on each "
         "repeat"},
        {"EE2 with a volume slide", {{2, 0, {0, 0, 0, E, 0xE2}}, {2, 1, {0, 0, 0, effect_volume_slide, 0x04}}}, ""},
        {"arpeggio at speed 17", {{1, 1, {0, 0, 0, effect_speed_or_tempo, 17}}, {2, 0, {0, 0, 0, 0, 0x37}}},
         at_row_2 + "arpeggio at a speed above 16 follows the tick count in threes; trackers run off their 16-tick "
                    "table"},
        {"arpeggio at speed 16", {{1, 1, {0, 0, 0, effect_speed_or_tempo, 16}}, {2, 0, {0, 0, 0, 0, 0x37}}}, ""},
    };
    // Each case expects one line or none. The 9xx cases rest on steps of 256 samples. 0x08 reaches
    // 2048, the end of instrument 1's whole loop, and 0x07 stops at 1792 inside it. 0x05 on
    // instrument 2 reaches 1280, past its 1024-sample loop but inside its 2048 samples. In "9xx
    // from memory", 0x09 and then 0x00 recalling it make one line at row 1, counted as "and 1
    // more".
    for (const Case& c : cases) {
        const std::vector<std::string> lines = lines_for(c.cells);
        EXPECT_EQ(lines, c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line}) << c.what;
    }
}

// Nothing is told of a channel that has nothing sounding, and a plain module
// gets no line at all.
TEST(EffectDifferences, NoneWithoutSoundOrEffects)
{
    // With no cells added, the two row-0 notes alone give no line.
    EXPECT_TRUE(lines_for({}).empty());
    XmFile file = two_instruments();
    // Clearing row 0's note on channel index 1 leaves that channel silent, so its EC0 and its
    // key-off with ED2 are not told.
    xm_cell(file.patterns[0], two_channels, 0, 1) = {};
    xm_cell(file.patterns[0], two_channels, 2, 1) = {0, 0, 0, E, 0xC0};
    xm_cell(file.patterns[0], two_channels, 3, 1) = {key_off_note, 0, 0, E, 0xD2};
    EXPECT_TRUE(effect_differences(read_module(file)).empty());
}

// The rows are read as one pass plays them: a break skips the rest of a
// pattern, a pattern played twice counts twice, and alike uses make one line
// at the first with their count.
TEST(EffectDifferences, FollowsOnePassAndGroupsAlikeUses)
{
    XmFile file = two_instruments();
    // With orders 0, 1, 0, pattern 0 is reached twice in the order list.
    file.orders = {0, 1, 0};
    file.patterns.push_back(xm_pattern(8, two_channels));
    xm_cell(file.patterns[0], two_channels, 1, 1) = {0, 0, 0, E, 0xC0};
    // D05 on row 2 ends pattern 0 there and starts the next order at row 5, so row 3 and pattern
    // 1's row 4 are not played.
    xm_cell(file.patterns[0], two_channels, 2, 0) = {0, 0, 0, effect_pattern_break, 0x05};
    xm_cell(file.patterns[0], two_channels, 3, 0) = {0, 0, 0, effect_key_off, 3};  // skipped
    xm_cell(file.patterns[1], two_channels, 4, 1) = {0, 0, 0, E, 0xC0};  // skipped
    xm_cell(file.patterns[1], two_channels, 6, 1) = {0, 0, 0, E, 0xC0};
    xm_cell(file.patterns[1], two_channels, 7, 0) = {0, 0, 0, effect_position_jump, 0x00};  // back: the pass ends
    // Two EC0 uses are played, at order 0 row 1 and order 1 row 6. The line is placed at the first
    // and counts one more.
    const std::vector<std::string> lines = effect_differences(read_module(file));
    EXPECT_EQ(lines, std::vector<std::string>{"order 0, row 1, channel 2 and 1 more: EC0 leaves the note sounding; "
                                              "trackers cut it at once"});

    // Without the jump back, order 2 plays pattern 0 again, whose break leads
    // past the end of the orders to order 0, row 5, and on through order 1's
    // rows 0 to 4, which the pass had not played yet.
    xm_cell(file.patterns[1], two_channels, 7, 0) = {};
    // The uses are now order 0 row 1, order 1 row 6, order 2 row 1 and order 1 row 4: four in all,
    // told as the first and 3 more.
    EXPECT_EQ(effect_differences(read_module(file)),
              std::vector<std::string>{"order 0, row 1, channel 2 and 3 more: EC0 leaves the note sounding; "
                                       "trackers cut it at once"});
}

// The lines take their place in the report among the others.
TEST(EffectDifferences, AppearInTheReport)
{
    XmFile file = two_instruments();
    // G40 on the first row keeps the level line out, and a survey with no ticks gives no tempo
    // line. Only the EC0 line and the peak line remain, in that order.
    xm_cell(file.patterns[0], two_channels, 0, 0) = {49, 1, 0, effect_set_global_volume, 0x40};
    xm_cell(file.patterns[0], two_channels, 3, 1) = {0, 0, 0, E, 0xC0};
    PlaybackSurvey survey;
    survey.frames = 44100;
    survey.came_round = true;
    survey.peak = 16384;
    EXPECT_EQ(tracker_differences(read_module(file), survey),
              (std::vector<std::string>{"order 0, row 3, channel 2: EC0 leaves the note sounding; trackers cut it at "
                                        "once",
                                        "peak -6.0 dBFS: no sample clips"}));
}

// --tracker-effects writes the cells the player can play as trackers do, and
// says which it could not.
TEST(TrackerEffects, RewritesWhatThePlayerCanPlayAsTrackersDo)
{
    XmFile file = two_instruments();
    auto cell = [&](int row, int channel) -> PatternCell& {
        return xm_cell(file.patterns[0], two_channels, row, channel);
    };
    cell(1, 0) = {0, 0, 0, E, 0xC0};                           // C00
    cell(1, 1) = {0, 0, 0, E, 0xC1};                           // stays: cuts at tick 1 in both
    cell(2, 0) = {52, 0, 0xF4, 0, 0};                          // 340
    cell(2, 1) = {52, 0, 0xF0, 0, 0};                          // 300: both keep the speed
    cell(3, 0) = {52, 0, 0xF4, effect_set_volume, 0x20};       // stays, told
    cell(3, 1) = {52, 0, 0xF4, effect_tone_portamento, 0x10};  // a portamento row already
    cell(4, 0) = {0, 0, 0xF4, 0, 0};                           // no note: slides in both
    XmModule module = read_module(file);
    // Before the edit there are two lines: EC0 on row 1, and the volume-column portamentos
    // gathered into one line.
    ASSERT_EQ(effect_differences(module).size(), 2u);

    // cuts counts the EC0 cells rewritten, portamentos the volume-column portamentos moved into
    // the effect column, and kept the ones left where the effect column was taken.
    const TrackerEffectsEdit edit = keep_tracker_effects(module);
    EXPECT_EQ(edit.cuts, 1u);
    EXPECT_EQ(edit.portamentos, 2u);
    EXPECT_EQ(edit.kept, 1u);
    EXPECT_EQ(rewrite_account(edit), "--tracker-effects wrote EC0 as C00 in 1 cell, the volume column's tone "
                                     "portamento with a note as 3xx in 2 cells");
    EXPECT_EQ(kept_account(edit), "--tracker-effects: the volume column's tone portamento with a note stays in 1 "
                                  "cell whose effect column is taken: the player jumps to the note there");
    // Cells are stored row by row, two per row here.
    const auto at = [&](int row, int channel) { return module.patterns[0].cells[row * two_channels + channel]; };
    const auto same = [](const PatternCell& a, const PatternCell& b) {
        return a.note == b.note && a.instrument == b.instrument && a.volume == b.volume && a.effect == b.effect &&
               a.param == b.param;
    };
    // EC0 becomes C00, a set-volume of 0.
    EXPECT_TRUE(same(at(1, 0), {0, 0, 0, effect_set_volume, 0}));
    EXPECT_TRUE(same(at(1, 1), {0, 0, 0, E, 0xC1}));
    // The portamento's speed nibble becomes the 3xx param's high digit (4 to 0x40, 0 to 0x00), and
    // the volume column is cleared.
    EXPECT_TRUE(same(at(2, 0), {52, 0, 0, effect_tone_portamento, 0x40}));
    EXPECT_TRUE(same(at(2, 1), {52, 0, 0, effect_tone_portamento, 0}));
    EXPECT_TRUE(same(at(3, 0), {52, 0, 0xF4, effect_set_volume, 0x20}));
    EXPECT_TRUE(same(at(3, 1), {52, 0, 0xF4, effect_tone_portamento, 0x10}));
    EXPECT_TRUE(same(at(4, 0), {0, 0, 0xF4, 0, 0}));
    // What is left to tell is the portamento that stayed.
    EXPECT_EQ(effect_differences(module),
              std::vector<std::string>{"order 0, row 3, channel 1: a volume-column tone portamento with a note jumps "
                                       "to the note; trackers slide to it"});

    // A module with neither case rewrites nothing and gets an empty kept account.
    XmModule plain = read_module(two_instruments());
    const TrackerEffectsEdit none = keep_tracker_effects(plain);
    EXPECT_EQ(rewrite_account(none),
              "--tracker-effects: no EC0 and no tone portamento with a note in the volume column to rewrite");
    EXPECT_EQ(kept_account(none), "");
}

TEST(SongBanner, MadeFromTheModuleInTheBuiltInShape)
{
    BannerFacts facts;
    facts.title = "Basket Island";
    facts.tracker = "FastTracker v2.00";
    facts.source = "/home/me/songs/basket.xm";
    // 79 s plus 20000 frames is about 79.45 s, shown as 1.19 in minutes and seconds. 27955 / 1024
    // ≈ 27.3 kb, and only the file name of the source appears.
    facts.pass_frames = 79 * 44100 + 20000;
    facts.size_bytes = 27955;
    // A codec count of 1 is told as "1 sample", in the singular.
    facts.codecs = {{"alaw", 12}, {"gsm", 1}};
    EXPECT_EQ(song_banner(facts), "Song name:     Basket Island\n"
                                  "Made with:     FastTracker v2.00\n"
                                  "Approx time:   1.19\n"
                                  "Size in kb:    27.3\n"
                                  "Codecs:        alaw (12 samples), gsm (1 sample)\n"
                                  "\n"
                                  "Converted from basket.xm by songtool\n"
                                  "\n"
                                  "Let's get loaded.....");

    // A blank title falls back to the file name, and an empty tracker drops the "Made with" line.
    // A pass that did not come round within 600 × 44100 frames is told as "over 10.00".
    facts.title = "   ";
    facts.tracker = "";
    facts.came_round = false;
    facts.pass_frames = 600 * 44100;
    facts.codecs.clear();
    const std::string blank = song_banner(facts);
    EXPECT_TRUE(blank.starts_with("Song name:     basket.xm\nApprox time:   over 10.00\n")) << blank;
    EXPECT_NE(blank.find("Codecs:        none, the song has no sample data\n"), std::string::npos);
}
