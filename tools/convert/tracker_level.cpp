#include "tools/convert/tracker_level.h"

#include <algorithm>

#include "song/effect_numbers.h"

namespace {

constexpr uint8_t tracker_starting_volume = 0x40;

// The index of the first order's pattern, or -1: a pattern number the module
// does not store plays an empty pattern, which has no effect column to use.
int first_pattern(const XmModule& module)
{
    if (module.orders.empty() || module.orders[0] >= module.patterns.size())
        return -1;
    return module.orders[0];
}

bool changes_global_volume(const PatternCell& cell)
{
    return cell.effect == effect_set_global_volume || cell.effect == effect_global_volume_slide;
}

// The converter turns a volume-column panning into an 8xx in an empty
// effect column, so such a column is not free either.
bool free_effect_column(const PatternCell& cell)
{
    return cell.effect == 0 && cell.param == 0 && (cell.volume & 0xF0) != 0xC0;
}

bool first_row_played_again(const XmModule& module)
{
    const uint8_t first = module.orders[0];
    return module.restart_position == 0 || std::count(module.orders.begin(), module.orders.end(), first) > 1;
}

}  // namespace

bool sets_global_volume_at_start(const XmModule& module)
{
    const int pattern = first_pattern(module);
    if (pattern < 0)
        return false;
    const auto row = module.patterns[pattern].cells.begin();
    return std::any_of(row, row + module.channels,
                       [](const PatternCell& cell) { return cell.effect == effect_set_global_volume; });
}

TrackerLevelEdit keep_tracker_level(XmModule& module)
{
    if (sets_global_volume_at_start(module))
        return {true, "the first row sets the global volume already"};
    const int pattern = first_pattern(module);
    if (pattern < 0)
        return {false, "the first order plays no pattern with rows"};
    const bool module_changes_it = std::any_of(module.patterns.begin(), module.patterns.end(), [](const XmPattern& p) {
        return std::any_of(p.cells.begin(), p.cells.end(), changes_global_volume);
    });
    if (module_changes_it && first_row_played_again(module))
        return {false, "the module changes the global volume itself and plays its first row again"};
    const auto row = module.patterns[pattern].cells.begin();
    const auto free = std::find_if(row, row + module.channels, free_effect_column);
    if (free == row + module.channels)
        return {false, "no channel has a free effect column on the first row"};
    free->effect = effect_set_global_volume;
    free->param = tracker_starting_volume;
    return {true, "G40 on the first row, channel " + std::to_string(free - row + 1) + ", sets the trackers' level"};
}
