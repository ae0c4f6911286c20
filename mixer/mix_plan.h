// Mixing put off: the stretches one run of the mixer would mix, each with a
// copy of the voices as they stood before it and its place in the bus, mixed
// later, on any thread, to the bits mixing at once gives. Offline renders
// work out block after block on one thread and mix the blocks on every
// processor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mixer/mixer.h"

struct MixStretch {
    int32_t out;  // the stretch's first float, counted from the bus's start
    int32_t frames;
    Voice voices[mixed_voice_count];
};

// The stretches recorded, the first `size` of `stretches`, which keeps its
// room from one recording to the next.
struct MixPlan {
    std::vector<MixStretch> stretches;
    std::size_t size = 0;

    void clear() { size = 0; }
};

// From now on mix_voices records each stretch it is asked for, into the bus
// that starts at `bus`, at the end of `plan`, and only moves the voices on;
// null mixes at once again. For the thread that runs the mixer.
void mix_plan_record(MixPlan* plan, const float* bus = nullptr);

// Mixes the plan's stretches in the order they were recorded into `bus`,
// which must hold what the recorded bus held (zeros, for a block).
void mix_plan_run(const MixPlan& plan, float* bus);
