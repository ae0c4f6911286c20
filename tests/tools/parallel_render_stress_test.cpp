// Offline renders shared among threads, more of them than processors, so that
// batches are recorded, mixed and handed over in every order the threads can
// take: the same frames as one thread's. The thread-sanitizer build runs this
// with the other stress tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/support/embedded_image.h"
#include "tools/render/song_render.h"

namespace {

std::vector<int16_t> render(int threads, int refuse_at)
{
    std::vector<int16_t> frames;
    int calls = 0;
    RenderLimits limits{0, 12 * uint64_t{render_rate}, threads};
    render_song(embedded_image().data(), limits, [&](const int16_t* block, std::size_t count) {
        frames.insert(frames.end(), block, block + 2 * count);
        return ++calls != refuse_at;
    });
    return frames;
}

}  // namespace

TEST(ParallelRender, ManyThreadsManyTimesGiveOneThreadsFrames)
{
    const std::vector<int16_t> alone = render(1, 0);
    for (int run = 0; run < 6; ++run) {
        const int threads = 2 + run % 4;
        ASSERT_TRUE(render(threads, 0) == alone) << threads << " threads, run " << run;
        // Stopped while the other threads are busy with batches still unheard.
        const std::vector<int16_t> refused = render(threads, 3 + run * 5);
        ASSERT_TRUE(std::equal(refused.begin(), refused.end(), alone.begin())) << threads << " threads, run " << run;
    }
}
