/*
 * Maps each row state to its row index until one repeats, which fixes the loop's start and length.
 * From then on, every row a whole loop length later is a return.
 */
#include "tools/render/song_loops.h"

bool SongLoops::row_started(const std::vector<int32_t>& state)
{
    const int64_t index = rows_++;
    if (loop_rows_ == 0) {
        const auto [seen, added] = first_seen_.emplace(state, index);
        if (added)
            return false;
        loop_start_ = seen->second;
        loop_rows_ = index - loop_start_;
        first_seen_.clear();
    }
    if ((index - loop_start_) % loop_rows_ != 0)
        return false;
    ++returns_;
    return true;
}
