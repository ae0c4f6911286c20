/*
 * Turns a converted module and a survey of one pass of its image into plain-text lines on where
 * the player sounds different from a tracker. tracker_differences fills one vector in a fixed
 * order: tempo, auto-vibrato, quiet voices, the lines from effect_differences, then level and
 * peak. Each helper adds lines only when its difference applies, so a module with none gets only
 * the peak line. Every time and dB figure assumes 44100 Hz frames, the same rate play_time uses.
 */
#include "tools/report/tracker_report.h"

#include <cmath>
#include <cstdio>
#include <set>
#include <utility>

#include "replay/sequencer.h"
#include "tools/convert/tempo_drift.h"
#include "tools/convert/tracker_level.h"
#include "tools/report/effect_differences.h"

namespace {

// Frames per second; it turns frame counts into seconds and milliseconds here and in play_time.
constexpr double rate = 44100;
constexpr int32_t tracker_starting_volume = 64;

template <typename... Values>
std::string format(const char* pattern, Values... values)
{
    // Lines longer than 255 characters are cut short, because snprintf writes no more than the
    // buffer holds.
    char text[256];
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}

// A std::set iterates in ascending order, so {7, 1, 3} reads "1, 3, 7"; an empty set gives an
// empty string.
std::string number_list(const std::set<unsigned>& numbers)
{
    std::string text;
    for (const unsigned number : numbers)
        text += (text.empty() ? "" : ", ") + std::to_string(number);
    return text;
}

// The instruments that the played patterns name and that have a sample with data.
std::set<unsigned> sounding_instruments(const XmModule& module)
{
    // Only patterns the order list plays count, and an order past the last pattern is skipped; the
    // set keeps each instrument once however many cells name it.
    std::set<unsigned> named;
    for (const uint8_t order : module.orders)
        if (order < module.patterns.size())
            for (const PatternCell& cell : module.patterns[order].cells)
                if (cell.instrument)
                    named.insert(cell.instrument);
    std::set<unsigned> sounding;
    for (const unsigned number : named) {
        // Instrument numbers start at 1 (a cell's 0 is never inserted), so number - 1 indexes the
        // vector; numbers past its end are dropped to keep that index in range.
        if (number > module.instruments.size())
            continue;
        for (const XmSample& sample : module.instruments[number - 1].samples)
            if (!sample.data.empty())
                sounding.insert(number);
    }
    return sounding;
}

void tempo_lines(const PlaybackSurvey& survey, std::vector<std::string>& lines)
{
    // The first pass only sums: the total feeds each tempo's percentage and the drift feeds the
    // closing line.
    int64_t total_ticks = 0;
    int64_t behind_frames = 0;
    for (const auto& [bpm, ticks] : survey.ticks_at_bpm) {
        total_ticks += static_cast<int64_t>(ticks);
        // The drift weighs each tempo's per-tick difference by its tick count; for example, 1000
        // ticks whose tick lasts 883 frames here and 882 in a tracker add 1000 frames, about 22.7
        // ms.
        behind_frames += static_cast<int64_t>(ticks) * (player_tick_frames(bpm) - tracker_tick_frames(bpm));
    }
    for (const auto& [bpm, ticks] : survey.ticks_at_bpm) {
        const int32_t ours = player_tick_frames(bpm);
        const int32_t theirs = tracker_tick_frames(bpm);
        // Tempos whose ticks last as long as a tracker's get no line, but their ticks still count
        // toward the percentages.
        if (ours == theirs)
            continue;
        lines.push_back(format("tempo %d BPM (%.0f %% of the ticks): a tick lasts %d frames, %d in trackers: "
                               "%.1f ms behind a tracker per minute",
                               bpm, 100.0 * double(ticks) / double(total_ticks), ours, theirs,
                               drift_ms_per_minute(bpm)));
    }
    // Differences of opposite sign can cancel, and when they sum to zero no drift line is written.
    if (behind_frames)
        lines.push_back(format("over one pass the song falls %.0f ms behind a tracker", behind_frames * 1000 / rate));
}

void auto_vibrato_line(const XmModule& module, std::vector<std::string>& lines)
{
    std::set<unsigned> vibrating;
    // sounding_instruments already dropped numbers past the end, so number - 1 stays in range
    // here.
    for (const unsigned number : sounding_instruments(module))
        if (module.instruments[number - 1].vibrato_depth)
            vibrating.insert(number);
    if (!vibrating.empty())
        lines.push_back("auto-vibrato in instrument" + std::string(vibrating.size() > 1 ? "s " : " ") +
                        number_list(vibrating) +
                        ": the player reads its wave before moving on, one tick later than trackers");
}

void quiet_line(const PlaybackSurvey& survey, std::vector<std::string>& lines)
{
    // Under a twentieth of a second the line would say "for 0.0 s": nothing
    // a musician would hear.
    if (survey.quiet_cut_frames < rate / 20)
        return;
    // loudest_quiet_cut is taken as an amplitude ratio: 0.01 prints as -40 dB.
    lines.push_back(format("quiet voices: for %.1f s of the pass a voice lies below the player's smallest gain "
                           "and is silent where a tracker plays it at up to %.0f dB (instrument%s %s)",
                           survey.quiet_cut_frames / rate, 20 * std::log10(survey.loudest_quiet_cut),
                           survey.quiet_cut_instruments.size() > 1 ? "s" : "",
                           number_list(survey.quiet_cut_instruments).c_str()));
}

void level_lines(const XmModule& module, const PlaybackSurvey& survey, std::vector<std::string>& lines)
{
    // Skipped when the module sets its own global volume at the start. With a start of 92 against
    // 64, 20·log10(92/64) prints as 3.2 dB louder.
    if (!sets_global_volume_at_start(module))
        lines.push_back(format("level: the player starts at global volume %d, trackers at %d: %.1f dB louder "
                               "(--tracker-level starts it at theirs)",
                               starting_global_volume, tracker_starting_volume,
                               20 * std::log10(double(starting_global_volume) / tracker_starting_volume)));
    // A peak of 0 gives -inf rather than calling log10(0); a peak of 16384 prints as -6.0 dBFS.
    const double peak_db = survey.peak ? 20 * std::log10(survey.peak / 32768.0) : -INFINITY;
    // The clipping percentage is taken over two samples per frame.
    const double samples = 2.0 * double(survey.frames);
    if (survey.full_scale_samples)
        lines.push_back(format("peak %.1f dBFS: %llu samples (%.3f %%) at full scale, clipped", peak_db,
                               static_cast<unsigned long long>(survey.full_scale_samples),
                               100.0 * double(survey.full_scale_samples) / samples));
    else
        lines.push_back(format("peak %.1f dBFS: no sample clips", peak_db));
}

}  // namespace

std::string play_time(uint64_t frames)
{
    // Rounds to tenths of a second first, so minutes and seconds never show 60: 2,650,000 frames
    // are 60.09 s, 601 tenths, and print as "1:00.1".
    const auto tenths = static_cast<unsigned long long>(std::llround(double(frames) / rate * 10));
    return format("%llu:%02llu.%llu", tenths / 600, tenths % 600 / 10, tenths % 10);
}

std::vector<std::string> tracker_differences(const XmModule& module, const PlaybackSurvey& survey)
{
    // The order of these calls is the order of the report's lines.
    std::vector<std::string> lines;
    tempo_lines(survey, lines);
    auto_vibrato_line(module, lines);
    quiet_line(survey, lines);
    for (std::string& line : effect_differences(module))
        lines.push_back(std::move(line));
    level_lines(module, survey, lines);
    return lines;
}
