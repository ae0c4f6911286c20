#include "replay/tick_effects.h"

#include "replay/channel.h"
#include "replay/sequencer.h"
#include "replay/voice_update.h"
#include "song/song.h"

namespace {

// One channel's work on a later tick of its row, ending with its voice update.
void process_channel(Song* song, Channel& channel, const PatternCell&)
{
    const Instrument& instrument = channel_instrument(*song, channel);
    const Sample& sample = channel_sample(instrument, channel);
    channel.volume_delta = 0;
    channel.period_delta = 0;
    channel.update_flags = 0;
    auto_vibrato(&channel, &instrument);
    update_voice(&channel, &sample, song);
}

}  // namespace

void process_tick_effects(Song* song)
{
    const PatternCell* cells = current_row_cells(*song);
    if (!cells)
        return;
    for (int i = 0; i < song->channel_count; ++i)
        process_channel(song, channel_table[i], cells[i]);
}
