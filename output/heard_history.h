// The reports of the blocks rendered last, kept until they are heard.
//
// A block leaves the ring for the device well before it reaches the
// loudspeaker: ALSA and a sound server behind it can hold 100 ms and more,
// longer than the ring lasts, so its report in the ring may be rewritten by
// then. Here the reports of the last 32 blocks (640 ms) stay, each under the
// byte the block starts at in the stream the device plays, and the position
// queries look up the block that holds the byte being heard.
//
// One thread adds (the one rendering), any thread looks up: each entry is a
// sequence lock over atomic words, so a reader never waits on the renderer,
// never sees half a report, and the renderer never allocates.
#pragma once

#include <cstdint>

#include "output/playback.h"

inline constexpr int heard_history_blocks = 32;

// Forgets every report: the next one added is the block starting at byte 0.
void heard_history_reset();
// Keeps the reports of the block just rendered, `block_bytes` long, which
// follows the one added before it.
void heard_history_add(uint32_t block_bytes, const PositionRecord& position, const LevelRecord& levels);
// The reports of the block holding byte `heard_bytes` of the stream; false
// when that block is no longer, or not yet, kept.
bool heard_history_find(uint32_t heard_bytes, PositionRecord* position, LevelRecord* levels);
