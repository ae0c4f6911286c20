/*
 * Advances an instrument's volume and panning envelopes by one tick for a channel, fades released
 * notes and moves the volume envelope to a given tick. An envelope is a list of points, each a
 * tick and a level; the channel keeps for each envelope its tick, the point it heads for, a 16.16
 * running level, the 0..64 output, the per-tick step and a done mark. EnvelopeShape and
 * EnvelopeState gather the instrument's and the channel's fields so one stepping routine serves
 * both envelopes. Every step sets the channel's update flag so the voice takes the new level.
 */
#include "replay/envelopes.h"

#include "replay/channel.h"
#include "song/song.h"

namespace {

// 64, the top of the level range, as a 16.16 value.
constexpr int32_t max_level = 64 << 16;

// One envelope of an instrument.
struct EnvelopeShape {
    const EnvelopePoint* points;
    int32_t count;
    uint8_t sustain;
    uint8_t loop_start;
    uint8_t loop_end;
    uint8_t type;
};

// One envelope's running state in a channel; value and step are 16.16 levels.
struct EnvelopeState {
    // Each member refers to the channel's own field, so the stepping code changes the channel
    // directly.
    int32_t& tick;
    int32_t& point;
    int32_t& value;
    int32_t& out;
    int32_t& step;
    uint8_t& done;
};

EnvelopeShape volume_shape(const Instrument& instrument)
{
    return {instrument.volume_envelope, instrument.volume_points, instrument.volume_sustain,
            instrument.volume_loop_start, instrument.volume_loop_end, instrument.volume_type};
}

EnvelopeShape panning_shape(const Instrument& instrument)
{
    return {instrument.panning_envelope, instrument.panning_points, instrument.panning_sustain,
            instrument.panning_loop_start, instrument.panning_loop_end, instrument.panning_type};
}

EnvelopeState volume_state(Channel& channel)
{
    return {channel.venv_tick, channel.venv_point, channel.venv_value,
            channel.venv_out,  channel.venv_step,  channel.venv_done};
}

EnvelopeState panning_state(Channel& channel)
{
    return {channel.penv_tick, channel.penv_point, channel.penv_value,
            channel.penv_out,  channel.penv_step,  channel.penv_done};
}

// A whole level as 16.16, shifted unsigned so large levels wrap: 64 becomes 0x400000.
int32_t level(uint16_t y)
{
    return static_cast<int32_t>(uint32_t{y} << 16);
}

// The change of level per tick from point `from` to the next, 0 between points
// at the same tick. Levels are 0..64 in practice; wild ones wrap rather than trap.
int32_t segment_step(const EnvelopePoint* points, int32_t from)
{
    const EnvelopePoint& start = points[from];
    const EnvelopePoint& end = points[from + 1];
    // Points (0, 64) and (10, 32) give a rise of -2097152 over 10 ticks, a step of -209715, about
    // 3.2 levels a tick.
    const int32_t ticks = int32_t{end.x} - int32_t{start.x};
    if (ticks == 0)
        return 0;
    const auto rise = static_cast<int32_t>(static_cast<uint32_t>(level(end.y)) - static_cast<uint32_t>(level(start.y)));
    // Dividing in 64 bits keeps a quotient that does not fit 32 bits from trapping; the cast then
    // wraps it.
    return static_cast<int32_t>(int64_t{rise} / ticks);
}

// A segment whose end point lies at an earlier tick than its start is never
// left, so its level would run on without bound: it is kept within 0..64.
int32_t bounded_level(const EnvelopePoint* points, int32_t segment_end, int32_t value)
{
    // Only a segment running backwards in ticks is clamped; segment_end 0 has no segment before
    // it.
    if (segment_end < 1 || points[segment_end].x >= points[segment_end - 1].x)
        return value;
    if (value < 0)
        return 0;
    return value > max_level ? max_level : value;
}

void envelope_step(Channel& channel, const EnvelopeState& state, const EnvelopeShape& shape, uint8_t flag)
{
    const EnvelopePoint* points = shape.points;
    // With no point left to head for, the level is held and only the tick moves on.
    if (state.point < shape.count) {
        // Between points the level moves one step a tick: with step -209715 from a level of 64,
        // the output reads 60 and then 57.
        if (state.tick != points[state.point].x) {
            state.value = bounded_level(points, state.point, wrapping_add(state.value, state.step));
        } else {
            // The checks run in this order: loop jump, last point, sustain.
            if ((shape.type & envelope_loop) && state.point == shape.loop_end) {
                // The loop end sends the envelope back to the loop start's point and tick, and
                // that point is then handled as just reached, so a loop start that is also the
                // last point ends the envelope.
                state.point = shape.loop_start;
                state.tick = points[shape.loop_start].x;
            }
            const int32_t k = state.point;
            if (k == shape.count - 1) {
                state.out = points[k].y;
                state.done = 1;
                channel.update_flags |= flag;
                return;
            }
            // Sustain holds the output at the point's level and does not advance the tick, so
            // every later tick lands here again until key-off lets the segment start.
            if ((shape.type & envelope_sustain) && k == shape.sustain && !channel.key_off) {
                state.out = points[k].y;
                channel.update_flags |= flag;
                return;
            }
            // Starting a segment, the level snaps to the point's own and the next point becomes
            // the one headed for.
            state.step = segment_step(points, k);
            state.value = level(points[k].y);
            state.point = k + 1;
        }
    }
    // The output drops the 16.16 fraction.
    state.out = state.value >> 16;
    ++state.tick;
    channel.update_flags |= flag;
}

}  // namespace

void step_envelopes(Channel* channel, const Instrument* instrument)
{
    // An envelope marked done is no longer stepped, and its output stays at the last level set.
    if ((instrument->volume_type & envelope_on) && !channel->venv_done)
        envelope_step(*channel, volume_state(*channel), volume_shape(*instrument), update_volume);
    if ((instrument->panning_type & envelope_on) && !channel->penv_done)
        envelope_step(*channel, panning_state(*channel), panning_shape(*instrument), update_panning);
}

void set_envelope_position(Channel* channel, const Instrument* instrument, int32_t position)
{
    if (!(instrument->volume_type & envelope_on))
        return;
    const EnvelopePoint* points = instrument->volume_envelope;
    const int32_t count = instrument->volume_points;
    int32_t segment = 0;
    // Finds the segment that position falls in: with points at ticks 0, 10 and 20, position 15
    // gives segment 1, from tick 10 to 20, and position 10 gives segment 0.
    while (segment < count - 1 && position > points[segment + 1].x)
        ++segment;
    // Position lies beyond the last point's tick.
    if (segment >= count - 1) {
        // Past the last point: the envelope is over.
        channel->venv_out = points[count - 1].y;
        channel->venv_done = 1;
        return;
    }
    channel->venv_done = 0;
    channel->venv_tick = position;
    channel->venv_step = segment_step(points, segment);
    channel->venv_point = segment + 1;
    // The level is the segment start's plus the step times the ticks into it, multiplied unsigned
    // so it wraps: 5 ticks into a -209715 step from 64 gives 48.
    const auto offset = static_cast<int32_t>(static_cast<uint32_t>(position - points[segment].x) *
                                             static_cast<uint32_t>(channel->venv_step));
    channel->venv_value = bounded_level(points, segment + 1, wrapping_add(level(points[segment].y), offset));
    channel->venv_out = channel->venv_value >> 16;
}

void silence_released_note(Channel* channel, const Instrument* instrument)
{
    // Without a volume envelope a key-off silences the envelope output at once.
    if (!(instrument->volume_type & envelope_on) && channel->key_off)
        channel->venv_out = 0;
}

void fade_out(Channel* channel, const Instrument* instrument)
{
    if (!channel->key_off)
        return;
    // Each tick after key-off the fade level drops by the instrument's fadeout and rests at 0:
    // from 65536 a fadeout of 4096 reaches 0 in 16 ticks.
    channel->fadeout_volume -= instrument->fadeout;
    if (channel->fadeout_volume < 0)
        channel->fadeout_volume = 0;
    channel->update_flags |= update_volume;
}
