/*
 * Compares tick lengths at a fixed 44100 Hz, the player's from the sequencer's tick_frames.
 */
#include "tools/convert/tempo_drift.h"

#include "replay/sequencer.h"

namespace {

constexpr int32_t rate = 44100;

}  // namespace

int32_t player_tick_frames(int32_t bpm)
{
    return tick_frames(bpm, rate);
}

int32_t tracker_tick_frames(int32_t bpm)
{
    // At 125 BPM, 220500 / 250 = 882 frames; a BPM below 1 counts as 1.
    return rate * 5 / (2 * (bpm < 1 ? 1 : bpm));
}

double drift_ms_per_minute(int32_t bpm)
{
    const double tracker_ticks = 60.0 * rate / tracker_tick_frames(bpm);
    return tracker_ticks * (player_tick_frames(bpm) - tracker_tick_frames(bpm)) * 1000.0 / rate;
}
