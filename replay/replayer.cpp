/*
 * Owns the one global replayer; reset zeroes every channel and the rate, configure sets the rate.
 */
#include "replay/replayer.h"

Replayer replayer{};

void replay_reset()
{
    replayer = Replayer{};
}

void replay_configure(uint32_t rate)
{
    replayer.sample_rate = rate;
}
