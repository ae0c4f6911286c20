// Where a module's effects play differently in the player than in trackers,
// found in its cells along one pass of its orders.
#pragma once

#include <string>
#include <vector>

#include "tools/xm/xm_module.h"

// One line per kind of difference the module uses where it is heard:
// "order O, row R, channel C: what the player does; trackers what they do",
// the place of its first use, with "and N more" where it comes again.
std::vector<std::string> effect_differences(const XmModule& module);
