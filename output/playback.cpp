#include "output/playback.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "mixer/mixer.h"
#include "output/audio.h"
#include "platform/wave_out.h"
#include "replay/sequencer.h"
#include "song/memory.h"
#include "song/song.h"

Song* playing_song = nullptr;
int16_t* pcm_ring = nullptr;
float* mix_buffer = nullptr;
PositionRecord* position_ring = nullptr;
int32_t render_block_index = 0;
std::atomic<int32_t> audible_block_index{0};

namespace {

using namespace std::chrono_literals;

constexpr auto poll_period = 5ms;
constexpr auto stop_check_period = 50ms;
// Room for moving the mix area up to the next 16-byte boundary.
constexpr std::size_t mix_alignment_slack = 256;

// The stop handshake between the two threads; sequentially consistent.
std::atomic<bool> stop_request{false};
std::atomic<bool> rendering{false};
std::atomic<bool> thread_done{true};  // true while no render thread runs

std::thread render_thread_handle;
void* mix_allocation = nullptr;

int32_t next_block(int32_t block)
{
    return block + 1 == blocks_in_ring ? 0 : block + 1;
}

// The device plays the ring until audio_close resets it, so a ring is only
// released once no device holds it: at the end of an offline session, or when
// the next playback begins after the device was closed.
void release_idle_ring()
{
    const bool on_device = wave_header.data == reinterpret_cast<unsigned char*>(pcm_ring) &&
                           (wave_header.flags & header_in_queue);
    if (on_device)
        return;
    mem_free(pcm_ring);
    pcm_ring = nullptr;
}

// The start state and the buffers, shared by the real-time and the offline path.
void set_up_playback(Song* song, int32_t global_volume)
{
    song_start(song, global_volume);
    playing_song = song;
    release_idle_ring();
    position_ring = static_cast<PositionRecord*>(mem_alloc(blocks_in_ring * sizeof(PositionRecord)));
    pcm_ring = static_cast<int16_t*>(mem_alloc(static_cast<std::size_t>(ring_frames) * wave_frame_bytes));
    mix_allocation = mem_alloc(static_cast<std::size_t>(ring_frames) * 2 * sizeof(float) + mix_alignment_slack);
    mix_buffer = reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(mix_allocation) + 15) & ~uintptr_t{15});
    render_block_index = 0;
    // Playback starts on block 0 whatever an earlier playback left here.
    audible_block_index.store(0);
}

// Real-time scheduling where the system grants it, one step below the device's
// feeder, which must never wait for rendering; normal priority otherwise.
void ask_for_real_time(std::thread& thread)
{
    sched_param priority{};
    priority.sched_priority = sched_get_priority_min(SCHED_FIFO) + 1;
    pthread_setschedparam(thread.native_handle(), SCHED_FIFO, &priority);
}

const PositionRecord* audible_record(const Song* song)
{
    if (!song || !position_ring)
        return nullptr;
    return &position_ring[audible_block_index.load()];
}

}  // namespace

void playback_start(Song* song, int32_t global_volume)
{
    set_up_playback(song, global_volume);
    prepare_ring(pcm_ring, static_cast<uint32_t>(ring_frames) * wave_frame_bytes);
    // The whole ring is rendered before any sound is made.
    do
        render_block();
    while (render_block_index != 0);
    start_ring();
    stop_request.store(false);
    render_thread_handle = std::thread(render_thread);
    pthread_setname_np(render_thread_handle.native_handle(), "render");
    ask_for_real_time(render_thread_handle);
}

void playback_stop()
{
    stop_request.store(true);
    wait_while_rendering();
    if (render_thread_handle.joinable()) {
        // The thread may render further blocks until its next look at the
        // request; nothing is released before it has said it is done.
        while (!thread_done.load())
            std::this_thread::sleep_for(stop_check_period);
        render_thread_handle.join();
    }
    mem_free(mix_allocation);
    mix_allocation = nullptr;
    mix_buffer = nullptr;
    unprepare_ring();
    playing_song = nullptr;
    mem_free(position_ring);
    position_ring = nullptr;
    release_idle_ring();
}

void wait_while_rendering()
{
    while (rendering.load())
        ;
}

int render_thread()
{
    thread_done.store(false);
    // A device that cannot tell its position leaves the last count, so
    // nothing more is rendered until it can.
    uint32_t played_bytes = 0;
    while (!stop_request.load()) {
        query_play_position(&played_bytes);
        render_behind(played_bytes);
        std::this_thread::sleep_for(poll_period);
    }
    thread_done.store(true);
    return 0;
}

void render_behind(uint32_t played_bytes)
{
    const uint32_t played_frames = played_bytes / wave_frame_bytes;
    const int32_t cursor = static_cast<int32_t>(played_frames % static_cast<uint32_t>(ring_frames)) / block_frames;
    while (render_block_index != cursor) {
        rendering.store(true);
        render_block();
        audible_block_index.store(next_block(audible_block_index.load()));
        rendering.store(false);
    }
}

void render_block()
{
    Song* song = playing_song;
    const int32_t block = render_block_index;
    const std::size_t first_frame = static_cast<std::size_t>(block) * block_frames;
    float* mix = mix_buffer + 2 * first_frame;
    std::fill(mix, mix + 2 * block_frames, 0.0f);

    int32_t remaining = song->samples_to_tick;  // frames left in the current tick
    int32_t done = 0;
    while (done < block_frames) {
        if (remaining == 0) {
            song->tick_handler(song);
            // Read after the tick, so that a tempo change applies to the tick that made it.
            remaining = song->samples_per_tick;
        }
        const int32_t frames = std::min(remaining, block_frames - done);
        mix_voices(mix + 2 * done, frames);
        // Rounded per stretch between ticks and block edges, as the song's clock runs.
        const double milliseconds = frames * static_cast<double>(seconds_per_sample) * 1000.0;
        song->elapsed_ms = static_cast<int32_t>(static_cast<uint32_t>(song->elapsed_ms) +
                                                static_cast<uint32_t>(std::nearbyint(milliseconds)));
        done += frames;
        remaining -= frames;
    }

    PositionRecord& report = position_ring[block];
    report.elapsed_ms = song->elapsed_ms;
    report.row = static_cast<uint8_t>(song->row);
    report.order = static_cast<uint8_t>(song->order_position);
    song->samples_to_tick = remaining;
    float_to_pcm16(pcm_ring + 2 * first_frame, mix, block_frames);
    render_block_index = next_block(block);
}

void float_to_pcm16(int16_t* dst, const float* src, int32_t frames)
{
    if (frames <= 0 || !dst || !src)
        return;
    const std::size_t samples = static_cast<std::size_t>(frames) * 2;
    for (std::size_t i = 0; i < samples; ++i) {
        // Limiting first keeps the conversion in range; it cannot change
        // where a value in range rounds to.
        const float limited = std::clamp(src[i], -32768.0f, 32767.0f);
        dst[i] = static_cast<int16_t>(std::lrintf(limited));
    }
}

uint32_t position_order(const Song* song)
{
    const PositionRecord* record = audible_record(song);
    return record ? record->order : 0;
}

uint32_t position_row(const Song* song)
{
    const PositionRecord* record = audible_record(song);
    return record ? record->row : 0;
}

int32_t position_time(const Song* song)
{
    const PositionRecord* record = audible_record(song);
    return record ? record->elapsed_ms : 0;
}

void offline_start(Song* song, int32_t global_volume)
{
    set_up_playback(song, global_volume);
}

const int16_t* offline_render_block()
{
    const int32_t block = render_block_index;
    render_block();
    return pcm_ring + 2 * static_cast<std::size_t>(block) * block_frames;
}
