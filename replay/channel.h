// Per-channel replay state; the table of channels is the replayer's.
#pragma once

#include <cstdint>

struct Instrument;
struct Sample;
struct Song;
struct Voice;

// What update_voice must push to the channel's voice on this tick.
enum UpdateFlag : uint8_t {
    update_pitch = 1,
    update_volume = 2,
    update_panning = 4,
    update_trigger = 8,
    update_rewind = 32,
};

struct Channel {
    uint8_t note;          // 0..95, indexes the instrument's key map
    uint8_t update_flags;  // UpdateFlag bits, rebuilt every tick
    Voice* voice;          // voice n or n + 32 for channel n
    int32_t period;        // 64 per semitone, lower is higher; 4608 sounds at 8363 Hz
    int32_t volume;        // 0..64 (Cxx can store up to 255)
    int32_t panning;       // 0..255, 255 fully left; volume-column slides may leave the range
    int32_t volume_delta;  // this tick's tremolo or tremor offset
    int32_t period_delta;  // this tick's vibrato, arpeggio and auto-vibrato; positive raises the pitch
    int32_t venv_tick;     // volume envelope: position, next point, 16.16 value, output 0..64, step
    int32_t venv_point;
    int32_t venv_value;
    int32_t venv_out;
    int32_t venv_step;
    uint8_t venv_done;
    int32_t penv_tick;  // panning envelope, output 32 = no shift
    int32_t penv_point;
    int32_t penv_value;
    int32_t penv_out;
    int32_t penv_step;
    uint8_t penv_done;
    int32_t fadeout_volume;  // 0..65536, falls after key-off
    int32_t autovib_pos;     // 0..255
    int32_t autovib_sweep;   // ticks since the instrument reset, capped at the sweep
    uint8_t key_off;
    uint8_t instrument;    // 0-based
    int32_t note_period;   // period of the last note read from a cell
    uint8_t last_effect;   // effect number of the previous row
    int32_t offset_memory;
    uint8_t porta_down_memory;
    uint8_t porta_up_memory;
    uint8_t xfine_down_memory;
    uint8_t xfine_up_memory;
    uint8_t volslide_memory;  // shared by 5xy, 6xy and Axy
    uint8_t panslide_memory;
    uint8_t retrig_volume;    // Rxy x
    uint8_t retrig_interval;  // Rxy y, ticks; 0 = none
    int32_t porta_target;
    uint8_t porta_speed;
    int8_t vibrato_pos;  // -32..31
    uint8_t vibrato_speed;
    uint8_t vibrato_depth;
    int8_t tremolo_pos;  // -32..31
    uint8_t tremolo_speed;
    uint8_t tremolo_depth;
    uint8_t tremor_count;
    uint8_t tremor_on;   // Txy x + 1
    uint8_t tremor_off;  // Txy y + 1
    int32_t loop_row;    // row marked by E60
    int32_t loop_count;  // repetitions still to play; 0 = no loop running
    uint8_t wave_control;  // low nibble vibrato, high nibble tremolo control
    uint8_t fine_volslide_memory;  // shared by EAx and EBx
    uint8_t fine_up_memory;
    uint8_t fine_down_memory;
};

// The channel's instrument, or the empty instrument when the song has none of that index.
const Instrument& channel_instrument(const Song& song, const Channel& channel);
// The sample the instrument's key map gives the channel's note, or the silent
// sample. Not const: E5y rewrites the finetune of the sample it finds.
Sample& channel_sample(const Instrument& instrument, const Channel& channel);

// Periods move without limit in places, so their sums wrap at 32 bits instead of overflowing.
inline int32_t wrapping_add(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
