// The mixer: adds the active voices into a float stereo run.
#pragma once

#include <cstdint>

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

// Adds voices[0..63], a copy of the voice table, as mix_voices adds the
// table's own, and moves them on; touches nothing else, so that other threads
// can mix copies while the table plays on.
void mix_voice_table(Voice* voices, float* out, int32_t frames);

// Where set, mix_voices hands the voice table and the stretch to the recorder
// and then only moves the voices on, exactly as mixing would, without adding
// anything: an offline render works out its blocks on one thread and mixes
// copies of their voices (mix_voice_table) on others.
using StretchRecorder = void (*)(const Voice* voices, float* out, int32_t frames);
extern StretchRecorder stretch_recorder;
