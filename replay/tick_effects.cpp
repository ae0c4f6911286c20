#include "replay/tick_effects.h"

#include "replay/channel.h"
#include "replay/replayer.h"
#include "replay/channel_tick.h"
#include "replay/envelopes.h"
#include "replay/row_processing.h"
#include "replay/sequencer.h"
#include "replay/voice_update.h"
#include "replay/volume_column.h"
#include "replay/waveforms.h"
#include "song/song.h"

namespace {

// Portamento up stops at the highest pitch, period 56.
constexpr int32_t lowest_period = 56;

// How a multi-retrigger changes the volume, by Rxy x: volume x multiply / divide + add.
struct RetriggerVolume {
    int32_t multiply;
    int32_t divide;
    int32_t add;
};

constexpr RetriggerVolume retrigger_volumes[16] = {
    {1, 1, 0},    // 0: unchanged, and the volume is not pushed
    {1, 1, -1},   // 1
    {1, 1, -2},   // 2
    {1, 1, -4},   // 3
    {1, 1, -8},   // 4
    {1, 1, -16},  // 5
    {2, 3, 0},    // 6
    {1, 2, 0},    // 7
    {1, 1, 0},    // 8: unchanged
    {1, 1, 1},    // 9
    {1, 1, 2},    // 10
    {1, 1, 4},    // 11
    {1, 1, 8},    // 12
    {1, 1, 16},   // 13
    {3, 2, 0},    // 14
    {2, 1, 0},    // 15
};

// Slides by a remembered xy: up by x when x is set, else down by y, within 0..ceiling.
void slide(int32_t& value, uint8_t memory, int32_t ceiling)
{
    const int32_t up = memory >> 4;
    const int32_t down = memory & 0x0F;
    if (up != 0) {
        value += up;
        if (value > ceiling)
            value = ceiling;
    } else if (down != 0) {
        value -= down;
        if (value < 0)
            value = 0;
    }
}

void volume_slide(Channel& channel)
{
    slide(channel.volume, channel.volslide_memory, 64);
    channel.update_flags |= update_volume;
}

void do_nothing(ChannelTick&) {}

void arpeggio(ChannelTick& t)
{
    if (t.cell.param == 0)
        return;
    // The base note, then x and y semitones up, in turn.
    switch (t.song.tick % 3) {
    case 1:
        t.channel.period_delta = 64 * t.x;
        break;
    case 2:
        t.channel.period_delta = 64 * t.y;
        break;
    default:
        break;
    }
    t.channel.update_flags |= update_pitch;
}

void portamento_up(ChannelTick& t)
{
    Channel& channel = t.channel;
    channel.period = wrapping_add(channel.period, -4 * channel.porta_up_memory);
    channel.period_delta = 0;
    if (channel.period < lowest_period)
        channel.period = lowest_period;
    channel.update_flags |= update_pitch;
}

// Without a limit: the period may keep rising.
void portamento_down(ChannelTick& t)
{
    Channel& channel = t.channel;
    channel.period = wrapping_add(channel.period, 4 * channel.porta_down_memory);
    channel.period_delta = 0;
    channel.update_flags |= update_pitch;
}

void slide_to_note(ChannelTick& t)
{
    t.channel.period_delta = 0;
    tone_portamento(&t.channel);
}

void vibrate(ChannelTick& t)
{
    vibrato(&t.channel);
    advance_vibrato(&t.channel);
}

void slide_to_note_and_volume(ChannelTick& t)
{
    slide_to_note(t);
    volume_slide(t.channel);
}

void vibrate_and_slide_volume(ChannelTick& t)
{
    vibrate(t);
    volume_slide(t.channel);
}

void tremble(ChannelTick& t)
{
    tremolo(&t.channel);
}

void slide_volume(ChannelTick& t)
{
    volume_slide(t.channel);
}

// No channel takes the new global volume at once; each does at its next volume push.
void slide_global_volume(ChannelTick& t)
{
    slide(t.song.global_volume, t.song.global_slide_memory, 64);
}

void slide_panning(ChannelTick& t)
{
    slide(t.channel.panning, t.channel.panslide_memory, 255);
    t.channel.update_flags |= update_panning;
}

void multi_retrigger(ChannelTick& t)
{
    Channel& channel = t.channel;
    if (channel.retrig_interval == 0 || t.song.tick % channel.retrig_interval != 0)
        return;
    if (channel.retrig_volume != 0) {
        const RetriggerVolume& change = retrigger_volumes[channel.retrig_volume];
        int32_t volume = channel.volume * change.multiply / change.divide + change.add;
        if (volume < 0)
            volume = 0;
        if (volume > 64)
            volume = 64;
        channel.volume = volume;
        channel.update_flags |= update_volume;
    }
    channel.update_flags |= update_trigger;
}

void shake(ChannelTick& t)
{
    tremor(&t.channel);
}

void retrigger(ChannelTick& t)
{
    if (t.y != 0 && t.song.tick % t.y == 0)
        t.channel.update_flags |= update_pitch | update_volume | update_trigger;
}

void cut_note(ChannelTick& t)
{
    if (t.song.tick != t.y)
        return;
    t.channel.volume = 0;
    t.channel.update_flags |= update_volume;
}

// The note held back on the first tick starts at tick y, whether or not the cell
// names an instrument; on every other tick nothing but the pitch reaches the voice.
void delay_note(ChannelTick& t)
{
    Channel& channel = t.channel;
    if (t.song.tick != t.y) {
        channel.update_flags &= static_cast<uint8_t>(~(update_pitch | update_volume | update_panning | update_trigger));
        return;
    }
    reset_channel(&channel, &t.sample);
    channel.period = channel.note_period;
    channel.update_flags |= update_pitch;
    if (t.cell.volume != 0)
        volume_column(&channel, t.cell.volume);
    channel.update_flags |= update_trigger;
}

// Exy by x.
constexpr EffectHandler extended_handlers[16] = {
    do_nothing,  // E0y
    do_nothing,  // E1y fine portamento up: first tick only
    do_nothing,  // E2y fine portamento down: first tick only
    do_nothing,  // E3y
    do_nothing,  // E4y
    do_nothing,  // E5y
    do_nothing,  // E6y
    do_nothing,  // E7y
    do_nothing,  // E8y
    retrigger,   // E9y
    do_nothing,  // EAy
    do_nothing,  // EBy
    cut_note,    // ECy
    delay_note,  // EDy
    do_nothing,  // EEy
    do_nothing,  // EFy
};

void extended(ChannelTick& t)
{
    extended_handlers[t.x](t);
}

// By effect number.
constexpr EffectHandler tick_handlers[effect_count] = {
    arpeggio,                  // 0
    portamento_up,             // 1
    portamento_down,           // 2
    slide_to_note,             // 3
    vibrate,                   // 4
    slide_to_note_and_volume,  // 5
    vibrate_and_slide_volume,  // 6
    tremble,                   // 7
    do_nothing,                // 8
    do_nothing,                // 9
    slide_volume,              // A
    do_nothing,                // B
    do_nothing,                // C
    do_nothing,                // D
    extended,                  // E
    do_nothing,                // F
    do_nothing,                // G
    slide_global_volume,       // H
    do_nothing,                // I
    do_nothing,                // J
    do_nothing,                // K
    do_nothing,                // L
    do_nothing,                // M
    do_nothing,                // N
    do_nothing,                // O
    slide_panning,             // P
    do_nothing,                // Q
    multi_retrigger,           // R
    do_nothing,                // S
    shake,                     // T
    do_nothing,                // U
    do_nothing,                // V
    do_nothing,                // W
    do_nothing,                // X: first tick only
    do_nothing,                // Y
    do_nothing,                // Z
};

// One channel's work on a later tick of its row, ending with its voice update.
void process_channel(Song& song, Channel& channel, const PatternCell& cell)
{
    const Instrument& instrument = channel_instrument(song, channel);
    Sample& sample = channel_sample(instrument, channel);
    channel.volume_delta = 0;
    channel.period_delta = 0;
    channel.update_flags = 0;
    step_envelopes(&channel, &instrument);
    fade_out(&channel, &instrument);
    volume_column_tick(&channel, cell.volume);
    if (cell.effect < effect_count) {
        ChannelTick t{song, channel, cell, instrument, sample, static_cast<uint8_t>(cell.param >> 4),
                      static_cast<uint8_t>(cell.param & 0x0F)};
        tick_handlers[cell.effect](t);
    }
    auto_vibrato(&channel, &instrument);
    update_voice(&channel, &sample, &song);
}

}  // namespace

void process_tick_effects(Song* song)
{
    const PatternCell* cells = current_row_cells(*song);
    if (!cells)
        return;
    for (int i = 0; i < song->channel_count; ++i)
        process_channel(*song, replayer.channel_table[i], cells[i]);
}

void tone_portamento(Channel* channel)
{
    const int32_t speed = 4 * channel->porta_speed;
    if (channel->period < channel->porta_target) {
        channel->period += speed;
        if (channel->period > channel->porta_target)
            channel->period = channel->porta_target;
    } else if (channel->period > channel->porta_target) {
        channel->period -= speed;
        if (channel->period < channel->porta_target)
            channel->period = channel->porta_target;
    }
    channel->update_flags |= update_pitch;
}

void tremor(Channel* channel)
{
    if (channel->tremor_count >= channel->tremor_on)
        channel->volume_delta = -channel->volume;
    ++channel->tremor_count;
    if (channel->tremor_count >= channel->tremor_on + channel->tremor_off)
        channel->tremor_count = 0;
    channel->update_flags |= update_volume;
}
