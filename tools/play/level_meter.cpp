/*
 * Maps a level to decibels below full scale and fills the bar in proportion across the 48 dB
 * shown.
 */
#include "tools/play/level_meter.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double shown_decibels = 48.0;

}  // namespace

std::string level_bar(uint8_t level, int width)
{
    if (width <= 0)
        return {};
    int filled = 0;
    if (level > 0) {
        const double decibels = 20.0 * std::log10(level / 255.0);
        const double share = std::clamp(1.0 + decibels / shown_decibels, 0.0, 1.0);
        // Any level above 0 fills at least one cell. For example, 128 is about −6 dB, a share of
        // 0.875, which fills 11 of 13 cells.
        filled = std::max(1, static_cast<int>(std::lround(share * width)));
    }
    return std::string(static_cast<std::size_t>(filled), '#') + std::string(static_cast<std::size_t>(width - filled), '.');
}
