#include "mixer/mixer.h"

#include <algorithm>
#include <cstdint>

#include "mixer/mix_frame.h"
#include "mixer/mix_span.h"
#include "mixer/pingpong_wrap.h"
#include "mixer/voice.h"
#include "song/song.h"

Mixer mixer{};
StretchRecorder stretch_recorder = nullptr;

namespace {

// The single-precision number nearest 1/255: turns the 0..255 gain scale into float gains.
constexpr float inverse_255 = 1.0f / 255.0f;
// Beyond 255 whole samples per frame the end-point count below would lose the step.
constexpr uint64_t step_limit = (uint64_t{256} << 32) - 1;
// The end point is only looked for when it lies fewer samples ahead than this.
constexpr uint32_t end_search_samples = 1u << 24;

uint64_t packed_position(const Voice& voice)
{
    return uint64_t{static_cast<uint32_t>(voice.position)} << 32 | voice.position_frac;
}

void store_position(Voice& voice, uint64_t position)
{
    voice.position = static_cast<int32_t>(static_cast<uint32_t>(position >> 32));
    voice.position_frac = static_cast<uint32_t>(position);
}

uint64_t limited_step(const Voice& voice)
{
    const uint64_t step = uint64_t{static_cast<uint32_t>(voice.step)} << 32 | voice.step_frac;
    return step < step_limit ? step : step_limit;
}

uint32_t loop_end(const Sample& sample)
{
    return sample.loop_start + sample.loop_length;
}

// Frames until the position reaches the end point in its direction of travel,
// worked out with distance and step in units of 2^-24 sample; more than any
// run when the end point lies behind or 2^24 samples or more ahead.
uint64_t frames_to_end(const Voice& voice, const Sample& sample, uint64_t position, uint64_t step)
{
    constexpr uint64_t too_far = UINT64_MAX;
    const uint64_t distance = voice.direction == 1 ? (uint64_t{loop_end(sample)} << 32) - position
                                                   : position - (uint64_t{sample.loop_start} << 32);
    if (static_cast<uint32_t>(distance >> 32) >= end_search_samples)
        return too_far;
    const uint64_t distance_24 = distance >> 8;
    const uint64_t step_24 = static_cast<uint32_t>(step >> 8);
    // Within one step, as a loop shorter than the step is on every frame: no division.
    if (distance_24 <= step_24)
        return distance_24 == 0 ? 0 : 1;
    if (step_24 == 0)
        return distance_24 == 0 ? 0 : too_far;
    return (distance_24 + step_24 - 1) / step_24;
}

void stop(Voice& voice)
{
    voice.sample = nullptr;
    voice.position = 0;
    voice.position_frac = 0;
}

// The ramp for this segment: the one in progress while the targets stand,
// otherwise a new one from the gain in effect to the targets.
int32_t ramp_for_segment(Voice& voice)
{
    if (voice.ramp_remaining != 0 && voice.gain_left == voice.ramp_target_left &&
        voice.gain_right == voice.ramp_target_right)
        return voice.ramp_remaining;

    voice.ramp_target_left = voice.gain_left;
    voice.ramp_target_right = voice.gain_right;
    // Whole gain units only: the fraction of an interrupted ramp stays behind.
    // The shift rounds down below zero too, where an envelope level under 0 puts a gain.
    const int32_t left = voice.gain_left - (voice.current_gain_left >> 8);
    const int32_t right = voice.gain_right - (voice.current_gain_right >> 8);
    const auto increment = [](int32_t difference) {
        return static_cast<float>(static_cast<double>(difference) * inverse_255 * mixer.ramp_scale);
    };
    voice.ramp_step_left = left != 0 ? increment(left) : 0.0f;
    voice.ramp_step_right = right != 0 ? increment(right) : 0.0f;
    voice.ramp_remaining = left != 0 || right != 0 ? mixer.ramp_frames : 0;
    return voice.ramp_remaining;
}

double target_gain(int32_t gain)
{
    return static_cast<float>(static_cast<double>(gain) * inverse_255);
}

double current_gain(int32_t gain)
{
    return static_cast<float>(static_cast<double>(gain) * 0x1p-8 * inverse_255);
}

// Within 32 bits whatever the gains: a ramp between the largest ones the voice
// update gives ends well inside, and the limit only keeps the conversion defined.
// Rounded to the nearest, ties to even: within the limit, adding and taking
// away 1.5 x 2^52 leaves no fraction and needs no library call, which ramps
// at the end point of a short loop would make on every frame.
int32_t gain_in_effect(double running_gain)
{
    constexpr double rounder = 0x1.8p52;
    const double in_256ths = std::min(std::max(running_gain * 255.0 * 256.0, double{INT32_MIN}), double{INT32_MAX});
    return static_cast<int32_t>((in_256ths + rounder) - rounder);
}

// The gains of segments without a ramp. Whole pairs take the targets; an odd
// last frame takes the gains in effect, which differ only by what an
// interrupted ramp left below a unit. They change only with the gains in
// effect, so the segments of a call share them until a ramp runs.
struct FixedGains {
    double left;
    double right;
    double last_left;
    double last_right;
    bool last_differs;
    // Every gain 0: adding the frames would leave the bus as it is.
    bool silent;
};

FixedGains fixed_gains(const Voice& voice)
{
    FixedGains gains{target_gain(voice.gain_left), target_gain(voice.gain_right),
                     current_gain(voice.current_gain_left), current_gain(voice.current_gain_right), false, false};
    gains.last_differs = gains.left != gains.last_left || gains.right != gains.last_right;
    gains.silent = gains.left == 0.0 && gains.right == 0.0 && gains.last_left == 0.0 && gains.last_right == 0.0;
    return gains;
}

// A ramp's running gains after `frames` frames, as the loops leave them: one
// addition per frame.
void advance_ramp(double gains[2], const double steps[2], int32_t frames)
{
    for (int32_t k = 0; k < frames; ++k) {
        gains[0] += steps[0];
        gains[1] += steps[1];
    }
}

// Mixes `frames` frames of the voice from `position` and returns the position
// after them; `fixed` serves when there is no ramp. Without `mixing`, only
// moves the voice on as mixing would.
uint64_t mix_frames(Voice& voice, float* out, int32_t frames, uint64_t position, uint64_t step, int32_t ramp,
                    const FixedGains& fixed, bool mixing)
{
    const uint64_t advance = voice.direction == 1 ? step : uint64_t{0} - step;
    const Sample& sample = *voice.sample;
    const MixSpan span{out, sample.data, sample.length, position & ~uint64_t{1}, advance & ~uint64_t{1}};

    // A faded-out voice adds a signed zero to every float of the bus, which
    // never holds -0: only its position moves. Such voices, left on a
    // channel's other voice after a new note, are about half of all mixed.
    if (ramp == 0 && (fixed.silent || !mixing)) {
        if (frames <= 0)
            return position;
        return span.position + static_cast<uint64_t>(frames - 1) * span.step + advance;
    }
    if (frames == 1) {
        // A loop shorter than the step makes every frame a segment of its
        // own: these go without the loops' set-up, as their last frame would.
        if (ramp > 0) {
            const double left = current_gain(voice.current_gain_left);
            const double right = current_gain(voice.current_gain_right);
            if (mixing)
                add_frame(out, sample_at<true>(span, span.position), left, right);
            voice.current_gain_left = gain_in_effect(left + voice.ramp_step_left);
            voice.current_gain_right = gain_in_effect(right + voice.ramp_step_right);
        } else if (fixed.last_differs) {
            add_frame(out, sample_at<true>(span, span.position), fixed.last_left, fixed.last_right);
        } else {
            add_frame(out, sample_at<true>(span, span.position), fixed.left, fixed.right);
        }
        return span.position + advance;
    }
    if (ramp > 0) {
        double gains[2] = {current_gain(voice.current_gain_left), current_gain(voice.current_gain_right)};
        const double steps[2] = {voice.ramp_step_left, voice.ramp_step_right};
        if (mixing)
            mix_span_ramp(span, frames, gains, steps);
        else
            advance_ramp(gains, steps, frames);
        voice.current_gain_left = gain_in_effect(gains[0]);
        voice.current_gain_right = gain_in_effect(gains[1]);
    } else {
        const int32_t paired = fixed.last_differs ? frames & ~1 : frames;
        mix_span_fixed(span, paired, fixed.left, fixed.right);
        if (paired < frames) {
            MixSpan last = span;
            last.out += 2 * paired;
            last.position += static_cast<uint64_t>(paired) * span.step;
            mix_span_fixed(last, 1, fixed.last_left, fixed.last_right);
        }
    }
    if (frames <= 0)
        return position;
    return span.position + static_cast<uint64_t>(frames - 1) * span.step + advance;
}

// What happens when the position reaches the end point: the position goes on
// from `position`, which the voice's own fields no longer hold. Returns false
// when the voice stops.
bool handle_end_point(Voice& voice, uint64_t& position)
{
    const Sample& sample = *voice.sample;
    const uint32_t end = loop_end(sample);
    const int64_t loop_length = sample.loop_length;
    const bool forward = (sample.loop_mode & loop_forward) != 0;
    const bool pingpong = !forward && (sample.loop_mode & loop_pingpong) != 0;
    if (!sample.data || loop_length == 0 || !(forward || pingpong)) {
        stop(voice);
        return false;
    }
    if (forward) {
        // Into the loop by whole loop lengths, compared with sign so that a
        // position just below a loop starting at 0 stays on its own sample.
        int64_t whole = int64_t{static_cast<int32_t>(static_cast<uint32_t>(position >> 32))} - loop_length;
        // Beyond the end by less than 2^31 samples: a 32-bit division, the cheaper one.
        if (whole >= int64_t{end}) {
            const uint32_t beyond = static_cast<uint32_t>(whole - end);
            whole -= (int64_t{beyond / sample.loop_length} + 1) * loop_length;
        }
        position = uint64_t{static_cast<uint32_t>(whole)} << 32 | static_cast<uint32_t>(position);
        return true;
    }
    const PingpongStep wrapped = pingpong_wrap(position, voice.direction, sample.loop_start, sample.loop_length);
    position = wrapped.position;
    voice.direction = wrapped.direction;
    return true;
}

// The position stays in a register from segment to segment: a loop shorter
// than the step makes a segment of every frame.
void mix_voice(Voice& voice, float* out, int32_t frames, bool mixing)
{
    FixedGains fixed{};
    bool fixed_known = false;
    const Sample& sample = *voice.sample;
    const uint64_t step = limited_step(voice);
    uint64_t position = packed_position(voice);
    int32_t done = 0;
    while (done < frames) {
        int32_t length = frames - done;
        bool reaches_end = false;
        const uint64_t to_end = sample.data ? frames_to_end(voice, sample, position, step) : 0;
        if (to_end <= static_cast<uint64_t>(length)) {
            length = static_cast<int32_t>(to_end);
            reaches_end = true;
        }

        const int32_t ramp = ramp_for_segment(voice);
        const bool ramp_shortens = ramp > 0 && length > ramp;
        if (ramp_shortens)
            length = ramp;

        if (ramp == 0 && !fixed_known) {
            fixed = fixed_gains(voice);
            fixed_known = true;
        }
        position = mix_frames(voice, out + 2 * done, length, position, step, ramp, fixed, mixing);
        done += length;

        if (ramp > 0) {
            fixed_known = false;
            voice.ramp_remaining = ramp - length;
            if (voice.ramp_remaining == 0) {
                voice.ramp_step_left = 0.0f;
                voice.ramp_step_right = 0.0f;
                voice.current_gain_left = voice.gain_left * 256;
                voice.current_gain_right = voice.gain_right * 256;
            }
        }
        // A segment cut short by its ramp ends before the end point.
        if (reaches_end && !ramp_shortens && !handle_end_point(voice, position))
            return;
    }
    store_position(voice, position);
}

}  // namespace

void mixer_reset()
{
    mixer = Mixer{};
}

void mixer_configure(uint32_t rate)
{
    mixer.ramp_frames = static_cast<int32_t>(int64_t{rate} * 128 / 44100);
    mixer.ramp_scale = static_cast<float>(1.0 / mixer.ramp_frames);
    mixer_clear_voices();
}

void mixer_clear_voices()
{
    for (int i = 0; i < voice_table_size; ++i) {
        mixer.voice_table[i] = Voice{};
        mixer.voice_table[i].index = i;
        mixer.voice_table[i].step = 1;
    }
}

void mix_voices(float* out, int32_t frames)
{
    if (frames < 1)
        return;
    const bool mixing = !stretch_recorder;
    if (!mixing)
        stretch_recorder(mixer.voice_table, out, frames);
    for (int i = 0; i < mixed_voice_count; ++i) {
        if (mixer.voice_table[i].sample)
            mix_voice(mixer.voice_table[i], out, frames, mixing);
    }
}

void mix_voice_table(Voice* voices, float* out, int32_t frames)
{
    if (frames < 1)
        return;
    for (int i = 0; i < mixed_voice_count; ++i) {
        if (voices[i].sample)
            mix_voice(voices[i], out, frames, true);
    }
}
