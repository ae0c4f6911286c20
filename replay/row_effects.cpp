#include "replay/row_effects.h"

#include "mixer/voice.h"
#include "replay/channel.h"
#include "replay/channel_tick.h"
#include "replay/envelopes.h"
#include "replay/sequencer.h"
#include "replay/tick_effects.h"
#include "replay/waveforms.h"
#include "song/song.h"

namespace {

// Rows of a pattern break above this go to row 0.
constexpr int32_t last_break_row = 63;
// Fxx below this sets the speed, from it on the tempo.
constexpr uint8_t first_tempo = 32;

// A parameter of 0 keeps what the memory holds.
void memorise(uint8_t& memory, uint8_t parameter)
{
    if (parameter != 0)
        memory = parameter;
}

void clear_flags(Channel& channel, uint8_t flags)
{
    channel.update_flags &= static_cast<uint8_t>(~flags);
}

uint8_t parameter(const ChannelTick& t)
{
    return t.cell.param;
}

void do_nothing(ChannelTick&) {}

void memorise_portamento_up(ChannelTick& t)
{
    memorise(t.channel.porta_up_memory, parameter(t));
}

void memorise_portamento_down(ChannelTick& t)
{
    memorise(t.channel.porta_down_memory, parameter(t));
}

// The note of a portamento row becomes the target instead of starting.
void aim_tone_portamento(ChannelTick& t)
{
    memorise(t.channel.porta_speed, parameter(t));
    t.channel.porta_target = t.channel.note_period;
    clear_flags(t.channel, update_pitch | update_trigger);
}

// The first tick vibrates at the current phase without moving it.
void start_vibrato(ChannelTick& t)
{
    if (t.x != 0)
        t.channel.vibrato_speed = t.x;
    if (t.y != 0)
        t.channel.vibrato_depth = t.y;
    vibrato(&t.channel);
}

void aim_tone_portamento_with_volume_slide(ChannelTick& t)
{
    t.channel.porta_target = t.channel.note_period;
    memorise(t.channel.volslide_memory, parameter(t));
    clear_flags(t.channel, update_pitch | update_trigger);
}

void continue_vibrato_with_volume_slide(ChannelTick& t)
{
    memorise(t.channel.volslide_memory, parameter(t));
    vibrato(&t.channel);
}

// The tremolo itself runs on the later ticks.
void start_tremolo(ChannelTick& t)
{
    if (t.x != 0)
        t.channel.tremolo_speed = t.x;
    if (t.y != 0)
        t.channel.tremolo_depth = t.y;
}

void set_panning(ChannelTick& t)
{
    t.channel.panning = parameter(t);
    t.channel.update_flags |= update_panning;
}

// An offset at or past the loop end cannot start the note: the voice is rewound instead.
void set_sample_offset(ChannelTick& t)
{
    Channel& channel = t.channel;
    if (parameter(t) != 0)
        channel.offset_memory = parameter(t);
    const int32_t offset = channel.offset_memory * 256;
    if (static_cast<uint32_t>(offset) < t.sample.loop_start + t.sample.loop_length) {
        channel.voice->start_offset = offset;
    } else {
        clear_flags(channel, update_trigger);
        channel.update_flags |= update_rewind;
    }
}

void memorise_volume_slide(ChannelTick& t)
{
    memorise(t.channel.volslide_memory, parameter(t));
}

void jump_to_order(ChannelTick& t)
{
    Song& song = t.song;
    song.next_row = 0;
    song.next_order = parameter(t) < song.song_length ? parameter(t) : 0;
    *t.jump_seen = true;
}

// Above 64 the volume stays as given until another volume command.
void set_volume(ChannelTick& t)
{
    t.channel.volume = parameter(t);
    t.channel.update_flags |= update_volume;
}

// The row is written in decimal; a position jump earlier in the row keeps its order.
void break_pattern(ChannelTick& t)
{
    Song& song = t.song;
    const int32_t row = t.x * 10 + t.y;
    song.next_row = row > last_break_row ? 0 : row;
    if (!*t.jump_seen)
        song.next_order = song.order_position + 1;
    if (song.next_order >= song.song_length)
        song.next_order = 0;
}

void set_speed_or_tempo(ChannelTick& t)
{
    if (parameter(t) < first_tempo)
        t.song.speed = parameter(t);
    else
        set_bpm(&t.song, parameter(t));
}

void set_global_volume(ChannelTick& t)
{
    t.song.global_volume = parameter(t) > 64 ? 64 : parameter(t);
    t.channel.update_flags |= update_volume;
}

void memorise_global_volume_slide(ChannelTick& t)
{
    memorise(t.song.global_slide_memory, parameter(t));
}

void position_envelope(ChannelTick& t)
{
    set_envelope_position(&t.channel, &t.instrument, parameter(t));
}

void memorise_panning_slide(ChannelTick& t)
{
    if (parameter(t) == 0)
        return;
    t.channel.panslide_memory = parameter(t);
    t.channel.update_flags |= update_panning;
}

void set_multi_retrigger(ChannelTick& t)
{
    if (parameter(t) == 0)
        return;
    t.channel.retrig_volume = t.x;
    t.channel.retrig_interval = t.y;
}

// The count runs on the first tick as on the others.
void start_tremor(ChannelTick& t)
{
    if (parameter(t) != 0) {
        t.channel.tremor_on = static_cast<uint8_t>(t.x + 1);
        t.channel.tremor_off = static_cast<uint8_t>(t.y + 1);
    }
    tremor(&t.channel);
}

// X1y and X2y move the period by y units, a sixteenth of a fine portamento.
void extra_fine_portamento(ChannelTick& t)
{
    Channel& channel = t.channel;
    if (t.x == 1) {
        memorise(channel.xfine_up_memory, t.y);
        channel.period = wrapping_add(channel.period, -channel.xfine_up_memory);
    } else if (t.x == 2) {
        memorise(channel.xfine_down_memory, t.y);
        channel.period = wrapping_add(channel.period, channel.xfine_down_memory);
    }
}

void fine_portamento_up(ChannelTick& t)
{
    memorise(t.channel.fine_up_memory, t.y);
    t.channel.period = wrapping_add(t.channel.period, -4 * t.channel.fine_up_memory);
}

void fine_portamento_down(ChannelTick& t)
{
    memorise(t.channel.fine_down_memory, t.y);
    t.channel.period = wrapping_add(t.channel.period, 4 * t.channel.fine_down_memory);
}

void set_vibrato_control(ChannelTick& t)
{
    t.channel.wave_control = static_cast<uint8_t>((t.channel.wave_control & 0xF0) | t.y);
}

// The sample record is shared: every later note of it, on any channel, hears the
// change. The silent stand-in is shared by every song of the process and stays
// as it is.
void set_finetune(ChannelTick& t)
{
    if (&t.sample != &silent_sample)
        t.sample.finetune = static_cast<int8_t>(t.y);
}

void pattern_loop(ChannelTick& t)
{
    Channel& channel = t.channel;
    if (t.y == 0) {
        channel.loop_row = t.song.row;
        return;
    }
    channel.loop_count = channel.loop_count == 0 ? t.y : channel.loop_count - 1;
    // The sequencer's advance goes on to the row after this one: the loop row.
    if (channel.loop_count != 0)
        t.song.row = channel.loop_row - 1;
}

void set_tremolo_control(ChannelTick& t)
{
    t.channel.wave_control = static_cast<uint8_t>((t.channel.wave_control & 0x0F) | t.y << 4);
}

void set_coarse_panning(ChannelTick& t)
{
    t.channel.panning = t.y * 16;
    t.channel.update_flags |= update_panning;
}

void fine_volume_up(ChannelTick& t)
{
    memorise(t.channel.fine_volslide_memory, t.y);
    t.channel.volume += t.channel.fine_volslide_memory;
    if (t.channel.volume > 64)
        t.channel.volume = 64;
    t.channel.update_flags |= update_volume;
}

void fine_volume_down(ChannelTick& t)
{
    memorise(t.channel.fine_volslide_memory, t.y);
    t.channel.volume -= t.channel.fine_volslide_memory;
    if (t.channel.volume < 0)
        t.channel.volume = 0;
    t.channel.update_flags |= update_volume;
}

// The row's note waits for tick y: the channel keeps sounding as before the row,
// while the instrument, note and reset of this tick stay for the delayed start.
void hold_back_note(ChannelTick& t)
{
    Channel& channel = t.channel;
    channel.volume = t.row_start_volume;
    channel.period = t.row_start_period;
    channel.panning = t.row_start_panning;
    clear_flags(channel, update_pitch | update_volume | update_panning | update_trigger);
}

void delay_pattern(ChannelTick& t)
{
    t.song.pattern_delay_ticks = t.y * t.song.speed;
}

// Exy by x.
constexpr EffectHandler extended_handlers[16] = {
    do_nothing,            // E0y
    fine_portamento_up,    // E1y
    fine_portamento_down,  // E2y
    do_nothing,            // E3y
    set_vibrato_control,   // E4y
    set_finetune,          // E5y
    pattern_loop,          // E6y
    set_tremolo_control,   // E7y
    set_coarse_panning,    // E8y
    do_nothing,            // E9y: retriggers on the later ticks
    fine_volume_up,        // EAy
    fine_volume_down,      // EBy
    do_nothing,            // ECy: cuts on a later tick
    hold_back_note,        // EDy
    delay_pattern,         // EEy
    do_nothing,            // EFy
};

void extended(ChannelTick& t)
{
    extended_handlers[t.x](t);
}

// By effect number.
constexpr EffectHandler row_handlers[effect_count] = {
    do_nothing,                             // 0: arpeggio runs on the later ticks
    memorise_portamento_up,                 // 1
    memorise_portamento_down,               // 2
    aim_tone_portamento,                    // 3
    start_vibrato,                          // 4
    aim_tone_portamento_with_volume_slide,  // 5
    continue_vibrato_with_volume_slide,     // 6
    start_tremolo,                          // 7
    set_panning,                            // 8
    set_sample_offset,                      // 9
    memorise_volume_slide,                  // A
    jump_to_order,                          // B
    set_volume,                             // C
    break_pattern,                          // D
    extended,                               // E
    set_speed_or_tempo,                     // F
    set_global_volume,                      // G
    memorise_global_volume_slide,           // H
    do_nothing,                             // I
    do_nothing,                             // J
    do_nothing,                             // K: the key was released before the envelopes
    position_envelope,                      // L
    do_nothing,                             // M
    do_nothing,                             // N
    do_nothing,                             // O
    memorise_panning_slide,                 // P
    do_nothing,                             // Q
    set_multi_retrigger,                    // R
    do_nothing,                             // S
    start_tremor,                           // T
    do_nothing,                             // U
    do_nothing,                             // V
    do_nothing,                             // W
    extra_fine_portamento,                  // X
    do_nothing,                             // Y
    do_nothing,                             // Z
};

}  // namespace

void apply_row_effect(ChannelTick& t)
{
    if (t.cell.effect < effect_count)
        row_handlers[t.cell.effect](t);
}
