// Mixing put off: the spans one run of the mixer would mix, recorded in order
// with their places in the bus, and mixed later, on any thread, to the bits
// mixing at once gives. Offline renders work out block after block on one
// thread and mix the blocks on every processor.
#pragma once

#include <cstdint>
#include <vector>

#include "mixer/mixer.h"

// One span. Every gain and ramp step the mixer uses is a float's value (each
// is rounded to float where it is worked out), so floats carry them exactly.
struct MixCommand {
    const int16_t* data;
    uint64_t position;
    uint64_t step;
    float gains[2];  // of the first frame
    float steps[2];  // a ramp's, added after each frame
    uint32_t length;
    int32_t out;  // the first frame's first float, counted from the bus's start
    int32_t frames;
    SpanKind kind;
};

using MixPlan = std::vector<MixCommand>;

// From now on mix_voices adds the spans it mixes into the bus that starts at
// `bus` to the end of `plan`, instead of mixing them; null mixes at once
// again. For the thread that runs the mixer.
void mix_plan_record(MixPlan* plan, const float* bus = nullptr);

// Mixes the plan's spans in the order they were recorded into `bus`, which
// must hold what the recorded bus held (zeros, for a block).
void mix_plan_run(const MixPlan& plan, float* bus);
