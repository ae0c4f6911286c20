#include "replay/sequencer.h"

#include <cmath>

#include "mixer/mixer.h"
#include "replay/channel.h"
#include "replay/replayer.h"
#include "replay/row_processing.h"
#include "replay/tick_effects.h"
#include "song/song.h"

namespace {

const Pattern& current_pattern(const Song& song)
{
    return song.patterns[song.order_table[song.order_position]];
}

}  // namespace

void song_start(Song* song, int32_t global_volume)
{
    song->next_order = -1;
    song->next_row = -1;
    song->row = 0;
    song->order_position = 0;
    song->samples_to_tick = 0;
    song->tick = 0;
    song->pattern_delay_ticks = 0;
    song->elapsed_ms = 0;
    // A loaded song has no tick handler yet; one set by the song's owner stays.
    if (!song->tick_handler)
        song->tick_handler = song_tick;
    song->global_volume = global_volume;
    song->speed = song->initial_speed;
    set_bpm(song, song->initial_bpm);
    for (int i = 0; i < song->channel_count; ++i) {
        replayer.channel_table[i] = Channel{};
        replayer.channel_table[i].voice = &mixer.voice_table[i];
    }
}

void song_tick(Song* song)
{
    if (song->tick != 0) {
        process_tick_effects(song);
    } else {
        if (song->next_order >= 0)
            song->order_position = song->next_order;
        if (song->next_row >= 0)
            song->row = song->next_row;
        process_row(song);
        // Without a jump or break in the row, the next row follows, and after
        // the pattern's last row the next order (the restart position after the last).
        if (song->next_row < 0) {
            song->next_row = song->row + 1;
            if (song->next_row >= current_pattern(*song).rows) {
                song->next_order = song->order_position + 1;
                if (song->next_order >= song->song_length)
                    song->next_order = song->restart_position;
                song->next_row = 0;
            }
        }
    }
    if (++song->tick >= song->speed + song->pattern_delay_ticks) {
        song->pattern_delay_ticks = 0;
        song->tick = 0;
    }
}

int32_t tick_frames(int32_t bpm, uint32_t sample_rate)
{
    // The single-precision 0.4 and 0.001 lift exact halves slightly, so that
    // halves round up: 110250 / BPM at 44100 Hz, rounded half up.
    constexpr double tempo_factor = 0.4f;
    constexpr double per_millisecond = 0.001f;
    if (bpm < 1)
        bpm = 1;
    return static_cast<int32_t>(std::nearbyint(1000.0 / (bpm * tempo_factor) * sample_rate * per_millisecond));
}

void set_bpm(Song* song, int32_t bpm)
{
    song->bpm = bpm < 1 ? 1 : bpm;
    song->samples_per_tick = tick_frames(bpm, replayer.sample_rate);
}

const PatternCell* current_row_cells(const Song& song)
{
    const Pattern& pattern = current_pattern(song);
    if (!pattern.cells || song.channel_count == 0 || song.row < 0 || song.row >= pattern.rows)
        return nullptr;
    return pattern.cells + static_cast<std::size_t>(song.row) * song.channel_count;
}
