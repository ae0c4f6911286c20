// The volume column of a cell: volume, panning, vibrato and tone-portamento
// commands beside the effect, one byte whose high nibble is the command.
#pragma once

#include <cstdint>

struct Channel;

// The command on the first tick of its row (and when a delayed note starts).
void volume_column(Channel* channel, uint8_t command);

// The command on the other ticks of its row: slides, vibrato and tone portamento.
void volume_column_tick(Channel* channel, uint8_t command);
