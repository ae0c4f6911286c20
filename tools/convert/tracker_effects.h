// Some cells that trackers play one way and the player another can be written
// so that the player's own rules give what trackers play: an EC0, which the
// player never carries out, as C00, the cut trackers make at once; and a
// volume-column tone portamento with a note, with which the player jumps to
// the note, as 3xx in the effect column, which slides to it.
#pragma once

#include <string>

#include "tools/xm/xm_module.h"

struct TrackerEffectsEdit {
    unsigned cuts = 0;         // EC0 written as C00
    unsigned portamentos = 0;  // volume-column tone portamentos moved to the effect column
    unsigned kept = 0;         // those left where the effect column holds another effect
};

// Rewrites the module's cells in every pattern.
TrackerEffectsEdit keep_tracker_effects(XmModule& module);

// What was written, for the report's note, or that there was nothing to write.
std::string rewrite_account(const TrackerEffectsEdit& edit);
// Why some cells stay as they are; empty when none do.
std::string kept_account(const TrackerEffectsEdit& edit);
