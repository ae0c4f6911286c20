// Finds where a song goes round. Which row follows which depends only on the
// position (order and row) and on the pattern-loop state of the channels, so
// the first time that state comes back at a row start the song has returned
// to the point it loops from, and it returns there again every as many rows
// later.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

class SongLoops {
public:
    // Takes the state at the start of each row, in play order; true when the
    // row is a return to the loop point.
    bool row_started(const std::vector<int32_t>& state);
    // The returns so far.
    int64_t returns() const { return returns_; }

private:
    std::map<std::vector<int32_t>, int64_t> first_seen_;  // until the loop is found
    int64_t rows_ = 0;
    int64_t loop_start_ = -1;  // index of the row the song returns to
    int64_t loop_rows_ = 0;
    int64_t returns_ = 0;
};
