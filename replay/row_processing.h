// The first tick of a row: every channel takes its cell.
#pragma once

struct Song;

// Clears the pending position, then works through the row's cells channel by
// channel and hands each channel to its voice.
void process_row(Song* song);
