// The song's clock: one call per tick.
#pragma once

struct Song;

void song_tick(Song* song);
