#include "tools/render/song_render.h"

#include <algorithm>
#include <new>
#include <vector>

#include "output/audio.h"
#include "output/playback.h"
#include "replay/channel.h"
#include "replay/replayer.h"
#include "replay/sequencer.h"
#include "song/song.h"
#include "tools/render/song_loops.h"

namespace {

// Watches the song's ticks from inside its tick handler, where the frame each
// tick starts at is known exactly: a tick lasts samples_per_tick as the
// handler leaves it, and the first one starts at frame 0.
struct TickWatch {
    SongLoops loops;
    int64_t loops_wanted = 0;
    uint64_t next_tick_frame = 0;
    uint64_t stop_frame = UINT64_MAX;    // where the wanted return begins, once found
    std::vector<uint64_t> return_frames;  // where each return begins
    const TickObserver* on_tick = nullptr;

    int64_t returns_up_to(uint64_t frame) const
    {
        return std::upper_bound(return_frames.begin(), return_frames.end(), frame) - return_frames.begin();
    }
};

TickWatch* watch = nullptr;

// The state that decides which rows follow: the position the row start is
// about to take, and every channel's pattern loop.
std::vector<int32_t> row_state(const Song& song)
{
    std::vector<int32_t> state = {song.next_order >= 0 ? song.next_order : song.order_position,
                                  song.next_row >= 0 ? song.next_row : song.row};
    for (int i = 0; i < song.channel_count; ++i) {
        state.push_back(replayer.channel_table[i].loop_row);
        state.push_back(replayer.channel_table[i].loop_count);
    }
    return state;
}

void watched_tick(Song* song)
{
    const uint64_t tick_frame = watch->next_tick_frame;
    if (song->tick == 0 && watch->loops.row_started(row_state(*song))) {
        watch->return_frames.push_back(tick_frame);
        if (watch->loops.returns() == watch->loops_wanted)
            watch->stop_frame = tick_frame;
    }
    song_tick(song);
    if (*watch->on_tick)
        (*watch->on_tick)(*song);
    watch->next_tick_frame = tick_frame + static_cast<uint64_t>(song->samples_per_tick);
}

}  // namespace

RenderResult render_song(const uint8_t* image, const RenderLimits& limits, const FrameSink& sink,
                         const std::function<void(const RenderResult&)>& progress, const TickObserver& on_tick)
{
    audio_configure(render_rate);
    Song* song = song_load(image);
    if (!song)
        throw std::bad_alloc();
    if (!offline_start(song, starting_global_volume)) {
        song_free(song);
        throw std::bad_alloc();
    }
    TickWatch tick_watch;
    tick_watch.loops_wanted = limits.loops;
    tick_watch.on_tick = &on_tick;
    watch = &tick_watch;
    song->tick_handler = watched_tick;

    RenderResult result;
    result.stopped = true;
    const uint64_t max_frames = limits.max_frames ? limits.max_frames : UINT64_MAX;
    while (result.frames < std::min(max_frames, tick_watch.stop_frame)) {
        const int16_t* block = offline_render_block();
        const uint64_t end = std::min({result.frames + uint64_t(audio.block_frames), max_frames, tick_watch.stop_frame});
        const std::size_t count = static_cast<std::size_t>(end - result.frames);
        result.frames = end;
        result.returns = tick_watch.returns_up_to(end);
        if (!sink(block, count)) {
            result.stopped = false;
            break;
        }
        if (progress)
            progress(result);
    }
    watch = nullptr;
    playback_stop();
    song_free(song);
    return result;
}
