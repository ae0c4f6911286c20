// The mixer: adds the active voices into a float stereo run.
#pragma once

#include <cstdint>

#include "mixer/mix_span.h"
#include "mixer/voice.h"

// The mixer's state: the voices and the ramp settings.
struct Mixer {
    Voice voice_table[voice_table_size];
    // Length of every gain ramp in frames, and its reciprocal in single precision.
    int32_t ramp_frames;
    float ramp_scale;
};

extern Mixer mixer;

// Clears every voice and the ramp settings, as at program start.
void mixer_reset();

// Derives the ramp settings from the output rate and clears the voice table.
void mixer_configure(uint32_t rate);

// Every voice idle: voice i gets index i and a step of one sample per frame.
void mixer_clear_voices();

// Adds voices 0..63 into `frames` interleaved stereo frames at out (left
// first, 16-bit sample units) and advances them; a count below 1 does nothing.
void mix_voices(float* out, int32_t frames);

// Where set, mix_voices hands every span to the recorder in place of mixing
// it, and moves voices, positions and gains on exactly as mixing would: an
// offline render works out its blocks on one thread and mixes them on others.
// A single span is one frame read with checks (mix_frame.h); steps is null
// but for a ramp; gains and steps hold the stretch's first frame's.
enum class SpanKind : uint8_t { single, fixed, ramp };
using SpanRecorder = void (*)(SpanKind kind, const MixSpan& span, int32_t frames, const double gains[2],
                              const double steps[2]);
extern SpanRecorder span_recorder;
