// The player starts a song at global volume 92 where trackers start at 64.
// A module can ask for the trackers' level itself: a global volume command
// (G40) on its first row, which the player carries out before it mixes a
// single frame. These find out whether a module has one and give it one.
#pragma once

#include <string>

#include "tools/xm/xm_module.h"

// True when the first row the song plays sets the global volume.
bool sets_global_volume_at_start(const XmModule& module);

struct TrackerLevelEdit {
    bool done = false;    // the module now starts at the trackers' level
    std::string account;  // what was done, or why it could not be
};

// Writes G40 into a free effect column of the first row played. It refuses
// when no channel's effect column is free there, and when the module changes
// the global volume itself and that row is played again, since a tracker
// would keep the volume of the moment and the player would go back to 64.
TrackerLevelEdit keep_tracker_level(XmModule& module);
