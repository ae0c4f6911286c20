// Mixing put off: the spans one run of the mixer would mix, recorded in order
// with their places in the bus, and mixed later, on any thread, to the bits
// mixing at once gives. Offline renders work out block after block on one
// thread and mix the blocks on every processor.
#pragma once

#include <cstdint>
#include <vector>

#include "mixer/mixer.h"

struct MixCommand {
    MixSpan span;
    int32_t frames;
    SpanKind kind;
    double gains[2];  // of the first frame
    double steps[2];  // a ramp's, added after each frame
};

using MixPlan = std::vector<MixCommand>;

// From now on mix_voices adds its spans to the end of `plan` instead of mixing
// them; null mixes at once again. For the thread that runs the mixer.
void mix_plan_record(MixPlan* plan);

// Mixes the plan's spans in the order they were recorded into the bus they
// name, which must hold what it held when they were recorded (zeros).
void mix_plan_run(const MixPlan& plan);
