/*
 * Looks up a channel's instrument and sample, falling back to the empty instrument for an index
 * past the song's count and to the silent sample for an empty key-map slot.
 */
#include "replay/channel.h"

#include "song/song.h"

const Instrument& channel_instrument(const Song& song, const Channel& channel)
{
    if (channel.instrument >= song.instrument_count)
        return empty_instrument;
    return song.instruments[channel.instrument];
}

Sample& channel_sample(const Instrument& instrument, const Channel& channel)
{
    const uint8_t slot = instrument.keymap[channel.note];
    if (slot < max_samples_per_instrument && instrument.samples[slot])
        return *instrument.samples[slot];
    return silent_sample;
}
