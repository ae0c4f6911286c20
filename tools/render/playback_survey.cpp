/*
 * Renders one pass through render_song. A tick observer records each tick's start frame, length
 * and tempo. For each channel, it also records any voice the player silenced though a tracker
 * would play it. A frame sink tracks the peak and the clipped samples. After the render, both
 * records are clipped to the frames actually delivered before they are counted into the survey.
 */
#include "tools/render/playback_survey.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "mixer/voice.h"
#include "replay/channel.h"
#include "replay/replayer.h"
#include "song/song.h"
#include "tools/render/song_render.h"

namespace {

struct TickRecord {
    uint64_t start;
    int32_t frames;
    int32_t bpm;
};

struct QuietVoice {
    std::size_t tick;  // index into the tick records
    unsigned instrument;
    double tracker_level;
};

// The level a tracker gives a voice the player has cut for quietness; 0 when
// the voice is not cut, or silent in a tracker too. Trackers hold the global
// volume at 64 at most.
double tracker_level_of_cut_voice(const Channel& channel, const Song& song)
{
    const Voice* voice = channel.voice;
    if (!voice || !voice->sample || voice->sample->length == 0)
        return 0;
    // A voice counts as cut only when both of its gains are 0.
    if (voice->gain_left != 0 || voice->gain_right != 0)
        return 0;
    const int32_t volume = channel.volume + channel.volume_delta;
    if (volume <= 0 || channel.venv_out <= 0 || channel.fadeout_volume <= 0 || song.global_volume <= 0)
        return 0;
    // For example, volume 8, envelope 32, fade-out 65536 and global volume 128 give 8/64 × 0.5 × 1
    // × 1 = 0.0625.
    return volume / 64.0 * (channel.venv_out / 64.0) * (channel.fadeout_volume / 65536.0) *
           (std::min(song.global_volume, 64) / 64.0);
}

}  // namespace

PlaybackSurvey survey_playback(const uint8_t* image, uint64_t max_frames)
{
    PlaybackSurvey survey;
    std::vector<TickRecord> ticks;
    std::vector<QuietVoice> quiet;
    uint64_t next_start = 0;
    const auto on_tick = [&](const Song& song) {
        for (int i = 0; i < song.channel_count; ++i) {
            const Channel& channel = replayer.channel_table[i];
            const double level = tracker_level_of_cut_voice(channel, song);
            if (level > 0)
                quiet.push_back({ticks.size(), channel.instrument + 1u, level});
        }
        ticks.push_back({next_start, song.samples_per_tick, song.bpm});
        next_start += static_cast<uint64_t>(song.samples_per_tick);
    };
    const auto on_frames = [&](const int16_t* frames, std::size_t count) {
        for (std::size_t i = 0; i < count * 2; ++i) {
            // Widened to int32_t so that −32768 has a magnitude of 32768.
            const int32_t magnitude = std::abs(int32_t{frames[i]});
            survey.peak = std::max(survey.peak, magnitude);
            survey.full_scale_samples += frames[i] == 32767 || frames[i] == -32768;
        }
        return true;
    };
    const RenderResult result = render_song(image, {1, max_frames}, on_frames, {}, on_tick);
    survey.frames = result.frames;
    survey.came_round = result.returns >= 1;

    // The render runs whole blocks, so ticks past its end were seen too.
    const auto heard = [&](const TickRecord& tick) {
        // A tick that starts at frame 1000 and lasts 882, in a render of 1500 frames, counts 500
        // heard frames. A tick that starts at or past the end counts none.
        return tick.start < survey.frames ? std::min<uint64_t>(tick.frames, survey.frames - tick.start) : 0;
    };
    for (const TickRecord& tick : ticks)
        if (heard(tick))
            ++survey.ticks_at_bpm[tick.bpm];
    std::size_t last_counted = SIZE_MAX;
    for (const QuietVoice& voice : quiet) {
        const uint64_t frames = heard(ticks[voice.tick]);
        if (!frames)
            continue;
        survey.quiet_cut_instruments.insert(voice.instrument);
        survey.loudest_quiet_cut = std::max(survey.loudest_quiet_cut, voice.tracker_level);
        // The voices of one tick sit next to each other in the list, so that tick's frames count
        // once however many voices it cut.
        if (voice.tick != last_counted)
            survey.quiet_cut_frames += frames;
        last_counted = voice.tick;
    }
    return survey;
}
