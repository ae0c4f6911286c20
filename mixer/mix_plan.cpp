#include "mixer/mix_plan.h"

#include "mixer/mix_frame.h"

namespace {

MixPlan* recording = nullptr;

void record(SpanKind kind, const MixSpan& span, int32_t frames, const double gains[2], const double steps[2])
{
    MixCommand& command = recording->emplace_back();
    command.span = span;
    command.frames = frames;
    command.kind = kind;
    command.gains[0] = gains[0];
    command.gains[1] = gains[1];
    command.steps[0] = steps ? steps[0] : 0.0;
    command.steps[1] = steps ? steps[1] : 0.0;
}

}  // namespace

void mix_plan_record(MixPlan* plan)
{
    recording = plan;
    span_recorder = plan ? record : nullptr;
}

void mix_plan_run(const MixPlan& plan)
{
    for (const MixCommand& command : plan) {
        const MixSpan& span = command.span;
        switch (command.kind) {
        case SpanKind::single:
            add_frame(span.out, sample_at<true>(span, span.position), command.gains[0], command.gains[1]);
            break;
        case SpanKind::fixed:
            mix_span_fixed(span, command.frames, command.gains[0], command.gains[1]);
            break;
        case SpanKind::ramp: {
            double gains[2] = {command.gains[0], command.gains[1]};
            mix_span_ramp(span, command.frames, gains, command.steps);
            break;
        }
        }
    }
}
