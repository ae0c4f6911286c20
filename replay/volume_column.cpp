#include "replay/volume_column.h"

#include "replay/channel.h"
#include "replay/tick_effects.h"
#include "replay/waveforms.h"

namespace {

using VolumeColumnHandler = void (*)(Channel& channel, uint8_t command);

uint8_t low_nibble(uint8_t command)
{
    return command & 0x0F;
}

void do_nothing(Channel&, uint8_t) {}

// 0x10..0x50 set the volume 0..64; 0x51..0x5F do nothing.
void set_volume(Channel& channel, uint8_t command)
{
    if (command > 0x50)
        return;
    channel.volume = command - 0x10;
    channel.update_flags |= update_volume;
}

void slide_volume_down(Channel& channel, uint8_t command)
{
    channel.volume -= low_nibble(command);
    if (channel.volume < 0)
        channel.volume = 0;
    channel.update_flags |= update_volume;
}

void slide_volume_up(Channel& channel, uint8_t command)
{
    channel.volume += low_nibble(command);
    if (channel.volume > 64)
        channel.volume = 64;
    channel.update_flags |= update_volume;
}

void set_vibrato_speed(Channel& channel, uint8_t command)
{
    channel.vibrato_speed = low_nibble(command);
}

// The first tick only stores the depth; the vibrato itself runs on the others.
void set_vibrato_depth(Channel& channel, uint8_t command)
{
    channel.vibrato_depth = low_nibble(command);
}

void vibrate_at_depth(Channel& channel, uint8_t command)
{
    channel.vibrato_depth = low_nibble(command);
    vibrato(&channel);
    advance_vibrato(&channel);
}

void set_panning(Channel& channel, uint8_t command)
{
    channel.panning = low_nibble(command) * 16;
    channel.update_flags |= update_panning;
}

// The panning slides of the volume column have no limits; the voice update
// limits only what it derives from them.
void slide_panning_left(Channel& channel, uint8_t command)
{
    channel.panning -= low_nibble(command);
    channel.update_flags |= update_panning;
}

void slide_panning_right(Channel& channel, uint8_t command)
{
    channel.panning += low_nibble(command);
    channel.update_flags |= update_panning;
}

// The target is set, but the row stays an ordinary one: a note in the same cell
// has already moved the period, so it changes pitch at once without restarting.
void prepare_tone_portamento(Channel& channel, uint8_t command)
{
    if (low_nibble(command) != 0)
        channel.porta_speed = static_cast<uint8_t>(low_nibble(command) * 16);
    channel.porta_target = channel.note_period;
    channel.update_flags &= static_cast<uint8_t>(~update_trigger);
}

void slide_tone(Channel& channel, uint8_t)
{
    tone_portamento(&channel);
}

// By the command's high nibble.
constexpr VolumeColumnHandler first_tick_handlers[16] = {
    do_nothing,               // 0x0y
    set_volume,               // 0x1y
    set_volume,               // 0x2y
    set_volume,               // 0x3y
    set_volume,               // 0x4y
    set_volume,               // 0x5y: only 0x50
    slide_volume_down,        // 0x6y
    slide_volume_up,          // 0x7y
    slide_volume_down,        // 0x8y fine volume down
    slide_volume_up,          // 0x9y fine volume up
    set_vibrato_speed,        // 0xAy
    set_vibrato_depth,        // 0xBy
    set_panning,              // 0xCy
    slide_panning_left,       // 0xDy
    slide_panning_right,      // 0xEy
    prepare_tone_portamento,  // 0xFy
};

constexpr VolumeColumnHandler later_tick_handlers[16] = {
    do_nothing,           // 0x0y
    do_nothing,           // 0x1y
    do_nothing,           // 0x2y
    do_nothing,           // 0x3y
    do_nothing,           // 0x4y
    do_nothing,           // 0x5y
    slide_volume_down,    // 0x6y
    slide_volume_up,      // 0x7y
    do_nothing,           // 0x8y: fine slides act on the first tick only
    do_nothing,           // 0x9y
    do_nothing,           // 0xAy
    vibrate_at_depth,     // 0xBy
    do_nothing,           // 0xCy
    slide_panning_left,   // 0xDy
    slide_panning_right,  // 0xEy
    slide_tone,           // 0xFy
};

}  // namespace

void volume_column(Channel* channel, uint8_t command)
{
    first_tick_handlers[command >> 4](*channel, command);
}

void volume_column_tick(Channel* channel, uint8_t command)
{
    later_tick_handlers[command >> 4](*channel, command);
}
