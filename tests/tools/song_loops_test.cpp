#include <gtest/gtest.h>

#include "tools/render/song_loops.h"

namespace {

// Feeds row states (order, row) in play order; gives the indexes of the rows
// that are returns.
std::vector<int> returns_in(const std::vector<std::vector<int32_t>>& rows)
{
    SongLoops loops;
    std::vector<int> found;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (loops.row_started(rows[i]))
            found.push_back(int(i));
    EXPECT_EQ(loops.returns(), int64_t(found.size()));
    return found;
}

}  // namespace

TEST(SongLoops, FindsEachReturnToTheLoopPoint)
{
    // Orders 0, 1, 2 of two rows each, restarting at order 1.
    std::vector<std::vector<int32_t>> rows;
    for (int i = 0; i < 3; ++i)
        for (int order : {0, 1, 2})
            if (i == 0 || order != 0)
                for (int row = 0; row < 2; ++row)
                    rows.push_back({order, row});
    EXPECT_EQ(returns_in(rows), (std::vector<int>{6, 10}));

    // A song that starts over from its first row.
    EXPECT_EQ(returns_in({{0, 0}, {0, 1}, {0, 0}, {0, 1}, {0, 0}}), (std::vector<int>{2, 4}));
}

// A pattern loop revisits rows with another loop state: no return.
TEST(SongLoops, PatternLoopsAreNoReturn)
{
    // Rows 0..1 played twice by E61 (loop count 1, then 0), then row 2, then
    // the song starts over.
    const std::vector<std::vector<int32_t>> rows = {
        {0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 1}, {0, 2, 0}, {0, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    EXPECT_EQ(returns_in(rows), (std::vector<int>{5}));
}
