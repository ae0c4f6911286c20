// The song's clock: ticks, rows and orders, and the tempo.
#pragma once

#include <cstdint>

struct PatternCell;
struct Song;

// The global volume a song starts with: louder than any its own commands can set.
inline constexpr int32_t starting_global_volume = 92;

// Puts the song at order 0, row 0, tick 0 with its initial speed and tempo and
// the given global volume, gives it song_tick as its tick handler unless it has
// one, and clears the channels it uses, channel i on voice i.
// The first song_tick then processes row 0 before anything is mixed.
void song_start(Song* song, int32_t global_volume);

// One tick: the row on its first tick, the running effects on the others,
// then the advance of tick, row and order.
void song_tick(Song* song);

// Sets the tempo in beats per minute and the tick length in output frames.
void set_bpm(Song* song, int32_t bpm);

// The length of a tick at a tempo, in frames at sample_rate: 2.5 s / BPM,
// rounded half up. Tempos below 1 count as 1.
int32_t tick_frames(int32_t bpm, uint32_t sample_rate);

// The cells of the row being played, channel_count of them; null when the
// pattern has no cells or the row lies outside it.
const PatternCell* current_row_cells(const Song& song);
