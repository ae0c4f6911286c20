/*
 * Diverts the mixer's stretches into a plan through the stretch_recorder hook, then later replays
 * each stretch with mix_voice_table into another bus.
 */
#include "mixer/mix_plan.h"

#include <cstring>

namespace {

MixPlan* recording = nullptr;
const float* recorded_bus = nullptr;

void record(const Voice* voices, float* out, int32_t frames)
{
    MixPlan& plan = *recording;
    // Room grows to 16, 48, 112 stretches and so on, and clear keeps it, so later recordings
    // resize only when they outgrow it.
    if (plan.size == plan.stretches.size())
        plan.stretches.resize(2 * plan.size + 16);
    MixStretch& stretch = plan.stretches[plan.size++];
    stretch.out = static_cast<int32_t>(out - recorded_bus);
    stretch.frames = frames;
    std::memcpy(static_cast<void*>(stretch.voices), voices, sizeof stretch.voices);
}

}  // namespace

void mix_plan_record(MixPlan* plan, const float* bus)
{
    recording = plan;
    recorded_bus = bus;
    stretch_recorder = plan ? record : nullptr;
}

void mix_plan_run(const MixPlan& plan, float* bus)
{
    for (std::size_t i = 0; i < plan.size; ++i) {
        const MixStretch& stretch = plan.stretches[i];
        // Each stretch starts from its own snapshot of the voices, copied out so that the const
        // plan itself is left unchanged.
        Voice voices[mixed_voice_count];
        std::memcpy(static_cast<void*>(voices), stretch.voices, sizeof voices);
        mix_voice_table(voices, bus + stretch.out, stretch.frames);
    }
}
