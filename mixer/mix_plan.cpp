#include "mixer/mix_plan.h"

#include "mixer/mix_frame.h"

namespace {

MixPlan* recording = nullptr;
const float* recorded_bus = nullptr;

void record(SpanKind kind, const MixSpan& span, int32_t frames, const double gains[2], const double steps[2])
{
    MixCommand& command = recording->emplace_back();
    command.data = span.data;
    command.position = span.position;
    command.step = span.step;
    command.gains[0] = static_cast<float>(gains[0]);
    command.gains[1] = static_cast<float>(gains[1]);
    command.steps[0] = steps ? static_cast<float>(steps[0]) : 0.0f;
    command.steps[1] = steps ? static_cast<float>(steps[1]) : 0.0f;
    command.length = span.length;
    command.out = static_cast<int32_t>(span.out - recorded_bus);
    command.frames = frames;
    command.kind = kind;
}

}  // namespace

void mix_plan_record(MixPlan* plan, const float* bus)
{
    recording = plan;
    recorded_bus = bus;
    span_recorder = plan ? record : nullptr;
}

void mix_plan_run(const MixPlan& plan, float* bus)
{
    for (const MixCommand& command : plan) {
        const MixSpan span{bus + command.out, command.data, command.length, command.position, command.step};
        switch (command.kind) {
        case SpanKind::single:
            add_frame(span.out, sample_at<true>(span, span.position), command.gains[0], command.gains[1]);
            break;
        case SpanKind::fixed:
            mix_span_fixed(span, command.frames, command.gains[0], command.gains[1]);
            break;
        case SpanKind::ramp: {
            double gains[2] = {command.gains[0], command.gains[1]};
            const double steps[2] = {command.steps[0], command.steps[1]};
            mix_span_ramp(span, command.frames, gains, steps);
            break;
        }
        }
    }
}
