// The mixer written as plainly as possible, frame by frame and step by step:
// the definition that the engine's mixer must match bit for bit.
#pragma once

#include <cstdint>

struct Voice;

// Mixes voices[0..63] into `frames` stereo frames at out, with the given ramp settings.
void reference_mix_voices(Voice* voices, float* out, int32_t frames, int32_t ramp_frames, float ramp_scale);
