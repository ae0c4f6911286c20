// The effects of a row's first tick.
#pragma once

struct ChannelTick;

// Performs the first-tick part of the cell's effect.
void apply_row_effect(ChannelTick& tick);
