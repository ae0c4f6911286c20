// How a cell of an XM pattern is written into the song image, and which of
// its commands the player does not play as FastTracker 2 does.
#pragma once

#include <optional>
#include <string>

#include "song/song.h"

// The cell as the player must read it to sound as in the tracker: notes above
// key-off and unknown effect numbers are dropped, Cxx is limited to 64 as the
// tracker limits it, and every panning value is mirrored, because the
// player's panning runs from right (0) to left (255) where the tracker's runs
// from left to right.
PatternCell map_cell(const PatternCell& cell);

// What in a cell (as the module has it) the player does not play as the
// tracker does, as a short sentence that names the command; nothing when it
// plays as expected.
std::optional<std::string> unplayed_command(const PatternCell& cell);

// A panning envelope level (0 left .. 64 right) for the player.
uint16_t mirrored_envelope_panning(uint16_t level);
