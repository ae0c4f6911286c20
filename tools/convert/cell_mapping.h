// How a cell of an XM pattern is written into the song image, and which of
// its commands the player does not play as FastTracker 2 does.
#pragma once

#include <optional>
#include <string>

#include "song/song.h"
#include "tools/image/instrument_fields.h"

// The cell as the player must read it to sound as in the tracker: notes above
// key-off and unknown effect numbers are dropped, Cxx is limited to 64 as the
// tracker limits it, and every panning value is mirrored, because the
// player's panning runs from right (0) to left (255) where the tracker's runs
// from left to right.
PatternCell map_cell(const PatternCell& cell);

// The cell of an image as a tracker must read it to sound as the player plays
// it: map_cell undone, so that map_cell gives back every cell it can make.
// A volume-column panning with an empty effect column becomes the exact 8xx
// that map_cell would have turned it into; what the player ignores (notes
// above key-off, unknown effects) is left out.
PatternCell module_cell(const PatternCell& cell);

// What in a cell (as the module has it) the player does not play as the
// tracker does, as a short sentence that names the command; nothing when it
// plays as expected.
std::optional<std::string> unplayed_command(const PatternCell& cell);

// A panning envelope (levels 0 left .. 64 right) for the player, and the
// player's (0 right .. 64 left) for a tracker alike.
ImageEnvelope mirrored_panning_envelope(ImageEnvelope envelope);
