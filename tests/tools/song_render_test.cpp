#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/audio.h"
#include "output/playback.h"
#include "replay/sequencer.h"
#include "song/song.h"
#include "tests/support/song_builder.h"
#include "tools/render/song_render.h"
#include "tests/support/embedded_image.h"

namespace {

// Orders 0, 1, 2 on patterns of 2, 3 and 1 rows, restarting at order 1, two
// ticks of 882 frames a row: rows 0-1 once, then rows 2-5 round and round.
std::vector<uint8_t> round_song()
{
    ImageSong song = make_song(2);
    song.orders = {0, 1, 2};
    song.restart_position = 1;
    song.initial_speed = 2;
    song.initial_bpm = 125;
    for (int rows : {2, 3, 1}) {
        ImagePattern pattern;
        pattern.rows = rows;
        song.patterns.push_back(pattern);
    }
    return write_song_image(song);
}

constexpr uint64_t row_frames = 2 * 882;

std::vector<int16_t> render_all(const std::vector<uint8_t>& image, RenderLimits limits, RenderResult* result = nullptr)
{
    std::vector<int16_t> frames;
    const RenderResult done = render_song(image.data(), limits, [&](const int16_t* block, std::size_t count) {
        frames.insert(frames.end(), block, block + 2 * count);
        return true;
    });
    if (result)
        *result = done;
    EXPECT_EQ(frames.size(), 2 * done.frames);
    return frames;
}

}  // namespace

TEST(RenderSong, StopsAtTheWantedReturnToTheLoopPoint)
{
    const std::vector<uint8_t> image = round_song();
    struct Case {
        RenderLimits limits;
        uint64_t frames;
        int64_t returns;
    } cases[] = {
        {{1, 0}, 6 * row_frames, 1},
        {{3, 0}, 14 * row_frames, 3},
        {{3, 12000}, 12000, 1},
        {{0, 5000}, 5000, 0},
        {{0, 6 * row_frames + 1}, 6 * row_frames + 1, 1},
    };
    for (const Case& c : cases) {
        RenderResult result;
        render_all(image, c.limits, &result);
        EXPECT_EQ(result.frames, c.frames) << c.limits.loops << " loops, " << c.limits.max_frames << " frames";
        EXPECT_EQ(result.returns, c.returns) << c.limits.loops << " loops, " << c.limits.max_frames << " frames";
        EXPECT_TRUE(result.stopped);
    }
}

// Jumps and pattern loops as the player plays them: rows 0-1 of order 0 twice
// through E60/E61, then order 1, whose B01 on its second row goes back to its
// first, for ever.
TEST(RenderSong, FollowsJumpsAndPatternLoops)
{
    ImageSong song = make_song(2);
    song.orders = {0, 1};
    song.initial_speed = 2;
    ImagePattern looped;
    looped.rows = 2;
    looped.cells = {{0, 0, 0, 0x0E, 0x60}, {}, {0, 0, 0, 0x0E, 0x61}, {}};
    ImagePattern jumping;
    jumping.rows = 4;
    jumping.cells.resize(8);
    jumping.cells[3] = {0, 0, 0, 0x0B, 0x01};
    song.patterns = {looped, jumping};
    const std::vector<uint8_t> image = write_song_image(song);

    RenderResult result;
    render_all(image, {1, 0}, &result);
    EXPECT_EQ(result.frames, 6 * row_frames);
    render_all(image, {3, 0}, &result);
    EXPECT_EQ(result.frames, 10 * row_frames);
    EXPECT_EQ(result.returns, 3);
}

// The frames are the player's own: the blocks of the offline session, cut
// where the render stops, and the same on every run.
TEST(RenderSong, GivesThePlayersBlocksByteForByte)
{
    const std::vector<uint8_t>& image = embedded_image();
    const std::vector<int16_t> first = render_all(image, {0, 100000});
    EXPECT_NE(std::count(first.begin(), first.end(), 0), std::ptrdiff_t(first.size())) << "the song is heard";
    EXPECT_EQ(render_all(image, {0, 100000}), first);

    audio_configure(render_rate);
    Song* song = song_load(image.data());
    offline_start(song, starting_global_volume);
    std::vector<int16_t> blocks;
    while (blocks.size() < first.size()) {
        const int16_t* block = offline_render_block();
        blocks.insert(blocks.end(), block, block + 2 * audio.block_frames);
    }
    playback_stop();
    song_free(song);
    blocks.resize(first.size());
    EXPECT_EQ(blocks, first);

    // A sink that refuses ends the render.
    int calls = 0;
    const RenderResult refused = render_song(image.data(), {0, 100000}, [&](const int16_t*, std::size_t) {
        return ++calls < 2;
    });
    EXPECT_FALSE(refused.stopped);
    EXPECT_EQ(calls, 2);
}

// However many threads mix, the sink hears the same frames in the same
// pieces, progress and the result say the same, and on_tick sees the same
// ticks: for the loop stop, a frame limit inside a block, and a sink that
// refuses part-way.
TEST(RenderSong, EveryNumberOfThreadsGivesTheSameRender)
{
    struct Heard {
        std::vector<int16_t> frames;
        std::vector<std::size_t> counts;
        std::vector<uint64_t> progress;
        int ticks = 0;
        RenderResult result;
    };
    const auto render = [](const std::vector<uint8_t>& image, RenderLimits limits, int threads, int refuse_at) {
        Heard heard;
        limits.threads = threads;
        heard.result = render_song(
            image.data(), limits,
            [&](const int16_t* block, std::size_t count) {
                heard.frames.insert(heard.frames.end(), block, block + 2 * count);
                heard.counts.push_back(count);
                return static_cast<int>(heard.counts.size()) != refuse_at;
            },
            [&](const RenderResult& so_far) { heard.progress.push_back(so_far.frames + 1000000 * so_far.returns); },
            [&](const Song&) { ++heard.ticks; });
        return heard;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
        RenderLimits limits;
        int refuse_at;
    };
    const Case cases[] = {
        {"embedded song, 40 s", embedded_image(), {0, 40 * uint64_t{render_rate}}, 0},
        {"embedded song, refused", embedded_image(), {0, 40 * uint64_t{render_rate}}, 300},
        {"third return", round_song(), {3, 0}, 0},
    };
    for (const Case& c : cases) {
        const Heard alone = render(c.image, c.limits, 1, c.refuse_at);
        ASSERT_FALSE(alone.frames.empty()) << c.name;
        for (int threads : {2, 3, 7}) {
            const Heard shared = render(c.image, c.limits, threads, c.refuse_at);
            const std::string where = std::string(c.name) + ", " + std::to_string(threads) + " threads";
            EXPECT_TRUE(shared.frames == alone.frames) << where;
            EXPECT_EQ(shared.counts, alone.counts) << where;
            EXPECT_EQ(shared.progress, alone.progress) << where;
            EXPECT_EQ(shared.result.frames, alone.result.frames) << where;
            EXPECT_EQ(shared.result.returns, alone.result.returns) << where;
            EXPECT_EQ(shared.result.stopped, alone.result.stopped) << where;
            // After a refusal the recording may have run a few blocks ahead.
            if (c.refuse_at == 0)
                EXPECT_EQ(shared.ticks, alone.ticks) << where;
            else
                EXPECT_GE(shared.ticks, alone.ticks) << where;
        }
    }
}
