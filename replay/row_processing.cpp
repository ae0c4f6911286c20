#include "replay/row_processing.h"

#include "replay/channel.h"
#include "replay/replayer.h"
#include "replay/channel_tick.h"
#include "replay/envelopes.h"
#include "replay/row_effects.h"
#include "replay/sequencer.h"
#include "replay/voice_update.h"
#include "replay/volume_column.h"
#include "song/song.h"

namespace {

// Note 0 lies 48 semitones of 64 period units below middle C's 4608.
constexpr int32_t note_zero_period = 7680;

// Cell notes 1..96 play; key_off_note releases the key; anything else is no note.
bool plays_note(uint8_t note)
{
    return note >= 1 && note < key_off_note;
}

// On a tone-portamento row the note is a target, not a new note.
bool is_portamento_row(const PatternCell& cell)
{
    return cell.effect == effect_tone_portamento || cell.effect == effect_tone_portamento_volume_slide;
}

int32_t note_period(uint8_t cell_note, const Sample& sample)
{
    // The sum wraps within 8 bits.
    const auto note = static_cast<uint8_t>(cell_note - 1 + sample.relative_note);
    return note_zero_period - 64 * note - sample.finetune / 2;
}

// One channel's work on the first tick of a row, ending with its voice update.
void process_channel(Song& song, Channel& channel, const PatternCell& cell, bool& jump_seen)
{
    const bool portamento_row = is_portamento_row(cell);
    const bool has_note = plays_note(cell.note);
    if (cell.instrument != 0 && !portamento_row)
        channel.instrument = static_cast<uint8_t>(cell.instrument - 1);
    if (has_note && !portamento_row)
        channel.note = static_cast<uint8_t>(cell.note - 1);
    const Instrument& instrument = channel_instrument(song, channel);
    Sample& sample = channel_sample(instrument, channel);

    ChannelTick t{song,
                  channel,
                  cell,
                  instrument,
                  sample,
                  static_cast<uint8_t>(cell.param >> 4),
                  static_cast<uint8_t>(cell.param & 0x0F),
                  &jump_seen,
                  channel.volume,
                  channel.period,
                  channel.panning};

    // When a tremolo ends, its last offset stays in the volume.
    if (channel.last_effect == effect_tremolo && cell.effect != effect_tremolo)
        channel.volume = t.row_start_volume + channel.volume_delta;
    channel.last_effect = cell.effect;
    channel.volume_delta = 0;
    channel.update_flags = 0;

    if (has_note) {
        channel.note_period = note_period(cell.note, sample);
        if (!portamento_row)
            channel.period = channel.note_period;
        channel.update_flags = update_trigger;
    }
    channel.period_delta = 0;
    channel.update_flags |= update_pitch | update_volume;
    if (cell.instrument != 0)
        reset_channel(&channel, &sample);
    if (cell.volume != 0)
        volume_column(&channel, cell.volume);
    if (cell.note == key_off_note || cell.effect == effect_key_off)
        channel.key_off = 1;

    step_envelopes(&channel, &instrument);
    silence_released_note(&channel, &instrument);
    fade_out(&channel, &instrument);

    apply_row_effect(t);
    auto_vibrato(&channel, &instrument);
    update_voice(&channel, &sample, &song);
}

}  // namespace

void process_row(Song* song)
{
    song->next_row = -1;
    song->next_order = -1;
    bool jump_seen = false;
    const PatternCell* cells = current_row_cells(*song);
    if (!cells)
        return;
    for (int i = 0; i < song->channel_count; ++i)
        process_channel(*song, replayer.channel_table[i], cells[i], jump_seen);
}

void reset_channel(Channel* channel, const Sample* sample)
{
    channel->volume = sample->volume;
    channel->panning = sample->panning;
    channel->venv_out = 64;
    channel->venv_point = 0;
    channel->venv_tick = 0;
    channel->venv_step = 0;
    channel->venv_done = 0;
    channel->penv_out = 32;
    channel->penv_point = 0;
    channel->penv_tick = 0;
    channel->penv_step = 0;
    channel->penv_done = 0;
    channel->key_off = 0;
    channel->fadeout_volume = 65536;
    channel->autovib_pos = 0;
    channel->autovib_sweep = 0;
    channel->tremor_count = 0;
    // A control nibble of 4 or more keeps the waveform running across notes.
    if ((channel->wave_control & 0x0F) < 4)
        channel->vibrato_pos = 0;
    if ((channel->wave_control >> 4) < 4)
        channel->tremolo_pos = 0;
    channel->update_flags |= update_volume | update_panning;
}
