// The replayer's state: the channel table and the output rate that pitches and
// tick lengths are worked out for.
#pragma once

#include <cstdint>

#include "replay/channel.h"

inline constexpr int channel_table_size = 32;

struct Replayer {
    // One fixed table; the song's first channel_count channels are played.
    Channel channel_table[channel_table_size];
    uint32_t sample_rate;  // output frames per second
};

extern Replayer replayer;

// Clears every channel and forgets the rate, as at program start.
void replay_reset();
// Gives the replayer the output rate; the output sets it before playback starts.
void replay_configure(uint32_t rate);
