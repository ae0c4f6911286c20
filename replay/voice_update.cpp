#include "replay/voice_update.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "mixer/mixer.h"
#include "replay/channel.h"
#include "replay/portable_math.h"
#include "replay/replayer.h"
#include "song/song.h"

namespace {

// 1/768 in single precision: 768 period units make an octave.
constexpr double octaves_per_period_unit = 1.0f / 768.0f;
constexpr int32_t middle_period = 4608;
constexpr double middle_frequency = 8363.0;
// The lowest frequency the step is worked out for.
constexpr int32_t lowest_step_frequency = 100;
// Turns volume x envelope x fade-out x global volume (2^34 at full scale) into 0..128.
constexpr double volume_scale = 255.0 * 0x1p-35;

// Nearest 64-bit integer, ties to even; 0 beyond the 64-bit range.
int64_t round_to_int64(double value)
{
    if (!(value >= -0x1p63 && value < 0x1p63))
        return 0;
    return std::llrint(value);
}

// A channel plays on voice n or n + 32 and moves to the other one when a note
// starts while the current voice still sounds: the old voice fades out from
// where it is while the copy starts the new note.
Voice& hand_over(Channel& channel)
{
    Voice& old_voice = *channel.voice;
    const int32_t partner_index = old_voice.index < partner_distance ? old_voice.index + partner_distance
                                                                      : old_voice.index - partner_distance;
    Voice& partner = mixer.voice_table[partner_index];
    partner = old_voice;
    partner.index = partner_index;
    old_voice.volume = 0;
    old_voice.mix_volume = 0;
    old_voice.gain_left = 0;
    old_voice.gain_right = 0;
    channel.voice = &partner;
    return partner;
}

void start_note(Voice& voice, const Sample& sample)
{
    voice.sample = &sample;
    if (static_cast<uint32_t>(voice.start_offset) >= sample.loop_start + sample.loop_length)
        voice.start_offset = 0;
    voice.position = voice.start_offset;
    voice.position_frac = 0;
    voice.direction = 1;
    voice.start_offset = 0;
    // From silence, so that the note ramps in.
    voice.current_gain_left = 0;
    voice.current_gain_right = 0;
    voice.ramp_remaining = 0;
}

// The left output takes the share panning / 255.
void set_gains(Voice& voice)
{
    voice.gain_left = voice.mix_volume * voice.mix_panning / 255;
    voice.gain_right = voice.mix_volume * (255 - voice.mix_panning) / 255;
}

void set_volume(Voice& voice, const Channel& channel, const Song& song)
{
    const int32_t volume = channel.volume + channel.volume_delta;
    const double product = static_cast<double>(volume) * channel.venv_out * channel.fadeout_volume *
                           song.global_volume * volume_scale;
    voice.mix_volume = static_cast<int32_t>(std::nearbyint(product));
    voice.volume = voice.mix_volume;
    set_gains(voice);
}

// The panning envelope swings the panning less the nearer it lies to a side.
void set_panning(Voice& voice, const Channel& channel)
{
    const int32_t panning = channel.panning;
    const int32_t swing = (128 - std::abs(panning - 128)) / 32;
    int32_t shifted = panning + swing * (channel.penv_out - 32);
    if (shifted < 0)
        shifted = 0;
    if (shifted > 255)
        shifted = 255;
    voice.mix_panning = shifted;
    voice.panning = shifted;
    set_gains(voice);
}

int32_t frequency_of(int32_t exponent)
{
    const auto octaves = static_cast<float>(exponent * octaves_per_period_unit);
    // A pitch too high for 32 bits keeps the low bits of the rounded frequency.
    const int64_t rounded = round_to_int64(static_cast<double>(pow2(octaves)) * middle_frequency);
    return static_cast<int32_t>(static_cast<uint32_t>(rounded));
}

// The frequencies of the exponents within ten octaves either way of the middle,
// worked out on first use: vibrato and slides come back to the same few
// hundred again and again. None of them is 0, which marks one not yet known.
constexpr int32_t table_exponents = 8192;
int32_t known_frequencies[2 * table_exponents];

int32_t frequency_at(int32_t exponent)
{
    if (exponent <= -table_exponents || exponent >= table_exponents)
        return frequency_of(exponent);
    int32_t& known = known_frequencies[exponent + table_exponents];
    if (known == 0)
        known = frequency_of(exponent);
    return known;
}

void set_pitch(Voice& voice, const Channel& channel)
{
    const auto exponent = static_cast<int32_t>(static_cast<uint32_t>(middle_period) -
                                               static_cast<uint32_t>(channel.period) +
                                               static_cast<uint32_t>(channel.period_delta));
    voice.frequency = frequency_at(exponent);

    const auto frequency = static_cast<uint32_t>(std::max(voice.frequency, lowest_step_frequency));
    voice.step = static_cast<int32_t>(frequency / replayer.sample_rate);
    voice.step_frac = static_cast<uint32_t>((uint64_t{frequency % replayer.sample_rate} << 32) / replayer.sample_rate);
}

int32_t vibrato_wave(uint8_t type, int32_t position)
{
    switch (type) {
    case 0:  // sine
        return auto_vibrato_sine(position);
    case 1:  // square
        return position < 128 ? 64 : -64;
    case 2:  // ramp falling from 0 to -64, then from 64 back to 0
        return (128 - (position + 128) % 256) >> 1;
    case 3:  // ramp rising from 0 to 64, then from -64 back to 0
        return (128 - (384 - position) % 256) >> 1;
    default:
        return 0;
    }
}

}  // namespace

void update_voice(Channel* channel, const Sample* sample, const Song* song)
{
    // A period summing to 0 means the channel has no pitch yet.
    if (wrapping_add(channel->period, channel->period_delta) == 0)
        channel->update_flags &= static_cast<uint8_t>(~update_pitch);
    const uint8_t flags = channel->update_flags;
    Voice* voice = channel->voice;
    if (flags & update_trigger) {
        if (voice->sample)
            voice = &hand_over(*channel);
        start_note(*voice, *sample);
    }
    if (flags & update_volume)
        set_volume(*voice, *channel, *song);
    if (flags & update_panning)
        set_panning(*voice, *channel);
    if (flags & update_pitch)
        set_pitch(*voice, *channel);
    if (flags & update_rewind) {
        voice->position = 0;
        voice->position_frac = 0;
        voice->start_offset = 0;
    }
}

void auto_vibrato(Channel* channel, const Instrument* instrument)
{
    int32_t delta = vibrato_wave(instrument->vibrato_type, channel->autovib_pos) * instrument->vibrato_depth;
    // The sweep fades the depth in over its ticks, starting from nothing.
    if (instrument->vibrato_sweep != 0)
        delta = channel->autovib_sweep * delta / instrument->vibrato_sweep;
    channel->period_delta += delta >> 6;
    if (++channel->autovib_sweep > instrument->vibrato_sweep)
        channel->autovib_sweep = instrument->vibrato_sweep;
    channel->autovib_pos += instrument->vibrato_rate;
    if (channel->autovib_pos > 255)
        channel->autovib_pos -= 256;
    channel->update_flags |= update_pitch;
}

float pow2(float x)
{
    // 2^x = 2^(x - t) x 2^t with t the whole part toward zero; beyond +-2000
    // octaves the result is infinite or 0 either way.
    const float whole = std::trunc(x);
    const double fraction = exp2_fraction(static_cast<double>(x - whole));
    const int octaves = static_cast<int>(std::fmax(-2000.0f, std::fmin(2000.0f, whole)));
    return static_cast<float>(std::ldexp(fraction, octaves));
}
