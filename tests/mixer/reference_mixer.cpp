/*
 * Mixes each voice into an interleaved stereo float buffer by splitting the requested frames into
 * segments. A segment ends where the voice reaches its loop edge, where a gain ramp finishes, or
 * at the end of the buffer. mix_voice works out each segment's length from the 32.32 position and
 * step, and sets up or continues a ramp. It then mixes frame by frame through Frame, which
 * advances a position shared with it, and writes that position back to the voice. Ramp bookkeeping
 * and loop-end handling follow before the next segment starts. A voice that cannot loop is stopped
 * when it reaches its end.
 */
#include "tests/mixer/reference_mixer.h"

#include <cmath>

#include "mixer/voice.h"
#include "song/song.h"

namespace {

// Kept as a float and widened to double at each use, so the scale is the float value of 1/255
// rather than the exact double quotient, and bit-for-bit results depend on that rounding.
const float one_255th = 1.0f / 255.0f;

// Indices 0 through length inclusive read the data and anything else reads 0, so the whole+1
// neighbour or a negative whole position never reads outside that range.
int32_t read_sample(const Sample& sample, int64_t index)
{
    return index >= 0 && index <= int64_t{sample.length} ? sample.data[index] : 0;
}

// A cursor over one segment: position refers to mix_voice's local 32.32 position, so each mix call
// advances it, and out moves two floats per frame.
struct Frame {
    Voice& voice;
    const Sample& sample;
    uint64_t& position;
    uint64_t step;
    float* out;

    void mix(double gain_left, double gain_right)
    {
        const auto whole = static_cast<int32_t>(position >> 32);
        const int32_t s0 = read_sample(sample, whole);
        const int32_t s1 = read_sample(sample, int64_t{whole} + 1);
        // The top 31 bits of the fraction over 2^31 give t in [0,1); for example, a fraction of
        // 0x80000000 gives 0x40000000 / 2^31 = 0.5.
        const double t = static_cast<double>(static_cast<uint32_t>(position) >> 1) / 2147483648.0;
        const double x = s0 + t * (s1 - s0);
        // Each channel is summed in double and rounded once to float.
        out[0] = static_cast<float>(static_cast<double>(out[0]) + x * gain_left);
        out[1] = static_cast<float>(static_cast<double>(out[1]) + x * gain_right);
        out += 2;
        // The lowest fraction bit is cleared before every step. Direction 1 moves forward and any
        // other value moves backward by unsigned subtraction.
        position &= ~uint64_t{1};
        position += voice.direction == 1 ? step : -step;
    }
};

// Mirrors the position across edge: whole becomes 2*edge-1-whole and the fraction its complement,
// together 2*edge minus the position minus one 2^-32 unit. For example, with edge 10, position
// 10.25 becomes 9.75 less 2^-32.
void reflect(Voice& voice, uint32_t edge)
{
    voice.position = static_cast<int32_t>(2 * edge - 1 - static_cast<uint32_t>(voice.position));
    voice.position_frac = ~voice.position_frac;
}

void mix_voice(Voice& voice, float* out, int32_t frames, int32_t ramp_frames, float ramp_scale)
{
    int32_t first = 0;
    while (first < frames) {
        const Sample& sample = *voice.sample;
        const uint32_t end = sample.loop_start + sample.loop_length;

        // 1. Length.
        int32_t length = frames - first;
        bool reaches_end = false;

        // 2. End point (the step limited below 256 samples).
        uint64_t step = static_cast<uint64_t>(static_cast<uint32_t>(voice.step)) << 32 | voice.step_frac;
        // The step is capped at 0xFF whole samples with every fraction bit set, just below 256.
        if (step > 0xFFFFFFFFFFull)
            step = 0xFFFFFFFFFFull;
        uint64_t position = static_cast<uint64_t>(static_cast<uint32_t>(voice.position)) << 32 | voice.position_frac;
        // Without data the segment is empty and marked as reaching the end, so end handling stops
        // the voice.
        if (sample.data == nullptr) {
            length = 0;
            reaches_end = true;
        } else {
            const uint64_t end_position = static_cast<uint64_t>(end) << 32;
            const uint64_t start_position = static_cast<uint64_t>(sample.loop_start) << 32;
            // This is the 32.32 distance forward to the loop end or backward to the loop start.
            const uint64_t distance = voice.direction == 1 ? end_position - position : position - start_position;
            // Only distances under 2^24 whole samples can end this segment. Both values drop to 24
            // fraction bits so that step_24 fits in 32 bits: 255*2^24 + 2^24-1 < 2^32.
            if (static_cast<uint32_t>(distance >> 32) < 16777216u) {
                const uint64_t distance_24 = distance >> 8;
                const uint32_t step_24 =
                    static_cast<uint32_t>(step >> 32) * 16777216u + (static_cast<uint32_t>(step) >> 8);
                // n is the number of frames until the edge is reached or passed, rounded up. For
                // example, distance 3.5 and step 1.0 give 3.5*2^24 over 2^24, so n = 4. A zero
                // step gives n = 0 only when the voice is already on the edge.
                uint64_t n = 0;
                if (step_24 == 0)
                    n = distance_24 == 0 ? 0 : UINT64_MAX;
                else
                    n = distance_24 / step_24 + (distance_24 % step_24 != 0 ? 1 : 0);
                // The edge ends the segment only if it falls within the frames still left.
                if (n <= static_cast<uint64_t>(length)) {
                    length = static_cast<int32_t>(n);
                    reaches_end = true;
                }
            }
        }

        // 3. Ramp.
        const int32_t unshortened = length;
        int32_t ramp = 0;
        float increment_left = 0.0f;
        float increment_right = 0.0f;
        // A running ramp continues only while frames remain and the gains it aims for are still
        // the voice's gains; any change restarts it.
        if (voice.ramp_remaining != 0 && voice.gain_left == voice.ramp_target_left &&
            voice.gain_right == voice.ramp_target_right) {
            ramp = voice.ramp_remaining;
            increment_left = voice.ramp_step_left;
            increment_right = voice.ramp_step_right;
        } else {
            voice.ramp_target_left = voice.gain_left;
            voice.ramp_target_right = voice.gain_right;
            // Rounded down, below zero as well.
            const auto whole_units = [](int32_t gain) { return gain >> 8; };
            // Current gains are in 1/256 units. The increment per frame is
            // difference/255*ramp_scale, and the ramp lasts ramp_frames if either channel differs.
            // Otherwise both the ramp and the increments are zero.
            const int32_t difference_left = voice.gain_left - whole_units(voice.current_gain_left);
            const int32_t difference_right = voice.gain_right - whole_units(voice.current_gain_right);
            const double scale = static_cast<double>(one_255th);
            if (difference_left != 0) {
                increment_left = static_cast<float>(difference_left * scale * static_cast<double>(ramp_scale));
                ramp = ramp_frames;
            }
            if (difference_right != 0) {
                increment_right = static_cast<float>(difference_right * scale * static_cast<double>(ramp_scale));
                ramp = ramp_frames;
            }
            voice.ramp_step_left = increment_left;
            voice.ramp_step_right = increment_right;
            voice.ramp_remaining = ramp;
        }
        // Cutting the segment to the ramp makes the ramp's end a segment boundary.
        if (ramp > 0 && length > ramp)
            length = ramp;

        // 4. Gains.
        const double scale = static_cast<double>(one_255th);
        const float target_left = static_cast<float>(voice.gain_left * scale);
        const float target_right = static_cast<float>(voice.gain_right * scale);
        // Current gains convert from 1/256 units before the 1/255 scale.
        const float current_left = static_cast<float>(voice.current_gain_left / 256.0 * scale);
        const float current_right = static_cast<float>(voice.current_gain_right / 256.0 * scale);

        // 5. Mixing.
        Frame frame{voice, sample, position, step, out + 2 * first};
        if (ramp > 0) {
            // Running gains start from the float-rounded current gains and grow in double; each
            // frame uses its gain before the increment is added.
            double running_left = current_left;
            double running_right = current_right;
            for (int32_t k = 0; k < length; ++k) {
                frame.mix(running_left, running_right);
                running_left += increment_left;
                running_right += increment_right;
            }
            // The reached gains are stored back in 1/256 units, rounded to nearest.
            voice.current_gain_left = static_cast<int32_t>(std::nearbyint(running_left * 255 * 256));
            voice.current_gain_right = static_cast<int32_t>(std::nearbyint(running_right * 255 * 256));
        } else {
            int32_t k = 0;
            for (; k + 2 <= length; k += 2) {
                frame.mix(target_left, target_right);
                frame.mix(target_left, target_right);
            }
            if (k < length)
                frame.mix(current_left, current_right);
        }
        voice.position = static_cast<int32_t>(position >> 32);
        voice.position_frac = static_cast<uint32_t>(position);
        first += length;

        // 6. Ramp bookkeeping.
        if (ramp > 0) {
            voice.ramp_remaining = ramp - length;
            if (voice.ramp_remaining == 0) {
                voice.ramp_step_left = 0.0f;
                voice.ramp_step_right = 0.0f;
                // When the ramp finishes, current gains snap to exactly gain*256, dropping
                // accumulated rounding.
                voice.current_gain_left = voice.gain_left * 256;
                voice.current_gain_right = voice.gain_right * 256;
                // If the ramp's end, not the edge, ended the segment, the edge was not reached, so
                // end handling is skipped.
                if (length < unshortened)
                    continue;
            }
        }

        // 7. End handling.
        if (!reaches_end)
            continue;
        // Bit 2 means a forward loop and bit 4 a ping-pong loop; forward wins when both are set.
        const bool forward = (sample.loop_mode & 2) != 0;
        const bool pingpong = !forward && (sample.loop_mode & 4) != 0;
        // The voice is stopped, and returning leaves the rest of the buffer without this voice.
        if (sample.data == nullptr || sample.loop_length == 0 || !(forward || pingpong)) {
            voice.sample = nullptr;
            voice.position = 0;
            voice.position_frac = 0;
            return;
        }
        if (forward) {
            // Subtracts loop_length at least once until the position is before the end; for
            // example, with loop 5+3 (end 8), position 14 goes to 11, then 8, then 5.
            do
                voice.position -= static_cast<int32_t>(sample.loop_length);
            while (voice.position >= static_cast<int64_t>(end));
        } else {
            // Reflects first at the edge the voice was moving toward, then at alternate edges,
            // flipping direction each time, until the whole position lies inside the loop.
            bool at_end = voice.direction == 1;
            while (true) {
                if (at_end) {
                    reflect(voice, end);
                    voice.direction = 2;
                    if (voice.position >= static_cast<int32_t>(sample.loop_start))
                        break;
                } else {
                    reflect(voice, sample.loop_start);
                    voice.direction = 1;
                    if (voice.position < static_cast<int32_t>(end))
                        break;
                }
                at_end = !at_end;
            }
        }
    }
}

}  // namespace

// Voices 0 to 63 add into the same buffer in index order. Each add rounds to float, so the result
// depends on that order.
void reference_mix_voices(Voice* voices, float* out, int32_t frames, int32_t ramp_frames, float ramp_scale)
{
    if (frames < 1)
        return;
    for (int i = 0; i < 64; ++i) {
        if (voices[i].sample != nullptr)
            mix_voice(voices[i], out, frames, ramp_frames, ramp_scale);
    }
}
