// The first tick of a row: every channel takes its cell.
#pragma once

struct Channel;
struct Sample;
struct Song;

// Clears the pending position, then works through the row's cells channel by
// channel and hands each channel to its voice.
void process_row(Song* song);

// Restarts a channel's instrument: the sample's volume and panning, the
// envelopes and fade-out from their start, key released no more.
void reset_channel(Channel* channel, const Sample* sample);
