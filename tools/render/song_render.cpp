#include "tools/render/song_render.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <vector>

#include "mixer/mix_plan.h"

#include "output/audio.h"
#include "output/playback.h"
#include "platform/workers.h"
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

// The frames up to which the render goes on: the end, where found, of the
// wanted return, or the caller's limit.
uint64_t frames_wanted(uint64_t max_frames)
{
    return std::min(max_frames, watch->stop_frame);
}

RenderResult render_in_order(uint64_t max_frames, const FrameSink& sink,
                             const std::function<void(const RenderResult&)>& progress)
{
    RenderResult result;
    result.stopped = true;
    while (result.frames < frames_wanted(max_frames)) {
        const int16_t* block = offline_render_block();
        const uint64_t end = std::min(result.frames + uint64_t(audio.block_frames), frames_wanted(max_frames));
        const std::size_t count = static_cast<std::size_t>(end - result.frames);
        result.frames = end;
        result.returns = watch->returns_up_to(end);
        if (!sink(block, count)) {
            result.stopped = false;
            break;
        }
        if (progress)
            progress(result);
    }
    return result;
}

// Rendering on several threads. This thread works out the blocks in order,
// their ticks, voice positions, gains and reports, and records their mixing
// (the voices before each stretch); any free thread, this one included, mixes
// and converts a batch of recorded blocks; this thread hands the frames to the
// sink in order. A batch holds a few blocks, so that the threads meet seldom.
constexpr int blocks_per_batch = 2;

struct Batch {
    MixPlan plan;
    std::vector<float> mix;
    std::vector<int16_t> pcm;
    // Per block: the frames it gives the sink and the result after them.
    int32_t blocks = 0;
    std::size_t counts[blocks_per_batch] = {};
    RenderResult results[blocks_per_batch] = {};
    std::atomic<int64_t> mixed{-1};  // the number of the batch last mixed here
};

struct Batches {
    std::vector<std::unique_ptr<Batch>> ring;
    std::atomic<int64_t> planned{0};  // batches recorded so far
    std::atomic<int64_t> claimed{0};  // batches a thread has taken to mix
    std::atomic<bool> finished{false};
    Semaphore* work = nullptr;   // posted for each batch recorded, and to end the workers
    Semaphore* mixed = nullptr;  // posted for each batch a worker has mixed

    Batch& operator[](int64_t number) { return *ring[static_cast<std::size_t>(number) % ring.size()]; }

    // Mixes the oldest batch nobody has taken; false when there is none.
    bool mix_one()
    {
        int64_t number = claimed.load();
        if (number >= planned.load() || !claimed.compare_exchange_strong(number, number + 1))
            return false;
        Batch& batch = (*this)[number];
        std::fill(batch.mix.begin(), batch.mix.end(), 0.0f);
        mix_plan_run(batch.plan, batch.mix.data());
        float_to_pcm16(batch.pcm.data(), batch.mix.data(), batch.blocks * audio.block_frames);
        batch.mixed.store(number);
        return true;
    }
};

void mix_batches(void* context)
{
    auto& batches = *static_cast<Batches*>(context);
    for (;;) {
        semaphore_wait(batches.work);
        if (batches.finished.load())
            return;
        while (!batches.finished.load() && batches.mix_one())
            semaphore_post(batches.mixed);
    }
}

// Records blocks into the batch while the render goes on; false when it
// has ended before the batch's first block.
bool plan_batch(Batch& batch, uint64_t& frames, uint64_t max_frames)
{
    batch.plan.clear();
    batch.blocks = 0;
    struct Recording {
        Recording(MixPlan& plan, const float* bus) { mix_plan_record(&plan, bus); }
        ~Recording() { mix_plan_record(nullptr); }
    } recording(batch.plan, batch.mix.data());
    while (batch.blocks < blocks_per_batch && frames < frames_wanted(max_frames)) {
        render_block_mix(batch.mix.data() + 2 * static_cast<std::size_t>(batch.blocks) * audio.block_frames);
        const uint64_t end = std::min(frames + uint64_t(audio.block_frames), frames_wanted(max_frames));
        batch.counts[batch.blocks] = static_cast<std::size_t>(end - frames);
        frames = end;
        RenderResult& result = batch.results[batch.blocks++];
        result.frames = end;
        result.returns = watch->returns_up_to(end);
        result.stopped = true;
    }
    return batch.blocks > 0;
}

// The workers and what they wait on, ended and released whatever happens.
struct Crew {
    Batches& batches;
    std::vector<Worker*> workers;

    Crew(Batches& shared, int threads) : batches(shared)
    {
        batches.work = semaphore_create();
        batches.mixed = semaphore_create();
        if (!batches.work || !batches.mixed)
            return;
        for (int i = 1; i < threads; ++i) {
            if (Worker* worker = worker_start(mix_batches, &batches))
                workers.push_back(worker);
        }
    }
    ~Crew()
    {
        batches.finished.store(true);
        for (std::size_t i = 0; i < workers.size(); ++i)
            semaphore_post(batches.work);
        for (Worker* worker : workers)
            worker_join(worker);
        semaphore_free(batches.work);
        semaphore_free(batches.mixed);
    }
};

RenderResult render_in_parallel(int threads, uint64_t max_frames, const FrameSink& sink,
                                const std::function<void(const RenderResult&)>& progress)
{
    Batches batches;
    // Enough batches in flight that no thread waits for another's.
    batches.ring.resize(2 * static_cast<std::size_t>(threads));
    for (auto& batch : batches.ring) {
        batch = std::make_unique<Batch>();
        batch->mix.resize(2 * static_cast<std::size_t>(blocks_per_batch) * audio.block_frames);
        batch->pcm.resize(batch->mix.size());
    }
    const Crew crew(batches, threads);

    RenderResult result;
    result.stopped = true;
    uint64_t frames_planned = 0;
    int64_t planned = 0;
    int64_t delivered = 0;
    bool planning = true;
    const auto in_flight = static_cast<int64_t>(batches.ring.size());
    for (;;) {
        if (delivered < planned && batches[delivered].mixed.load() == delivered) {
            const Batch& batch = batches[delivered++];
            for (int32_t block = 0; block < batch.blocks; ++block) {
                result = batch.results[block];
                const int16_t* pcm = batch.pcm.data() + 2 * static_cast<std::size_t>(block) * audio.block_frames;
                if (!sink(pcm, batch.counts[block])) {
                    result.stopped = false;
                    return result;
                }
                if (progress)
                    progress(result);
            }
        } else if (planning && planned - delivered < in_flight) {
            planning = plan_batch(batches[planned], frames_planned, max_frames);
            if (planning) {
                batches.planned.store(++planned);
                if (!crew.workers.empty())
                    semaphore_post(batches.work);
            }
        } else if (!batches.mix_one()) {
            if (!planning && delivered == planned)
                return result;
            // The oldest batch is a worker's, which says when it is done.
            semaphore_wait(batches.mixed);
        }
    }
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

    const int threads = limits.threads > 0 ? limits.threads : processor_count();
    const uint64_t max_frames = limits.max_frames ? limits.max_frames : UINT64_MAX;
    const RenderResult result = threads > 1 ? render_in_parallel(threads, max_frames, sink, progress)
                                            : render_in_order(max_frames, sink, progress);
    watch = nullptr;
    playback_stop();
    song_free(song);
    return result;
}
