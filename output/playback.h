// Render scheduling: the render thread that keeps the device's looping ring
// filled block by block, the block renderer shared with offline rendering, the
// 16-bit conversion and the per-block position reports.
//
// Real time (the player):
//   audio_open(rate); song = song_load(image);
//   playback_start(song, starting_global_volume);
//                               // renders the whole ring, starts device and thread
//   ...                         // the main thread touches no engine state here
//   wait_while_rendering();     // no block half rendered
//   playback_stop();            // the render thread ends
//   song_free(song);
//   audio_close();
//
// Offline (songtool render): the same blocks, byte for byte, without device or
// thread, because both paths start from the same state and go through
// render_block:
//   audio_configure(rate); song = song_load(image);
//   offline_start(song, starting_global_volume);
//   for (;;) { const int16_t* pcm = offline_render_block(); ... block_frames frames ... }
//   playback_stop();            // releases the buffers
//   song_free(song);
//
// Threads: the thread that starts playback owns song, channel and voice state
// until the render thread exists; the render thread then owns it until
// playback_stop has seen it end. The position queries may be called from any
// thread while playback runs.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/threads.h"

struct Song;

// The report of one rendered block: where the song stood once the block had
// been rendered, its own duration included.
#pragma pack(push, 1)
struct PositionRecord {
    uint8_t order;       // low 8 bits of the song's order_position
    uint8_t row;         // low 8 bits of the song's row
    int32_t elapsed_ms;  // the song's elapsed_ms
};
#pragma pack(pop)
static_assert(sizeof(PositionRecord) == 6);

// How loud each channel and the song were in one rendered block: what a
// display of levels shows while the block is heard. A channel's level is its
// voices' gain times the sample's peak around the play position, 255 at full
// scale.
inline constexpr int metered_channels = 32;
struct LevelRecord {
    uint8_t channel[metered_channels];
    uint8_t global_volume;  // the song's, speed and tempo, each limited to 255
    uint8_t speed;
    uint8_t bpm;
};
static_assert(alignof(LevelRecord) == 1, "level records follow the 6-byte position reports");

// Playback state; the buffers exist from playback_start (or offline_start) to
// playback_stop. Block k of the ring is frames k x block_frames onward in both
// pcm_ring and mix_buffer, and is reported in position_ring[k].
struct Playback {
    Song* playing_song = nullptr;
    int16_t* pcm_ring = nullptr;              // ring_frames stereo frames, played by the device
    float* mix_buffer = nullptr;              // ring_frames float stereo frames, 16-byte aligned
    void* mix_allocation = nullptr;           // the block mix_buffer lies in
    PositionRecord* position_ring = nullptr;  // blocks_in_ring records
    LevelRecord* level_ring = nullptr;        // blocks_in_ring records, after the position reports
    int32_t render_block_index = 0;           // the block render_block renders next
    // The block the play position was last found in.
    std::atomic<int32_t> audible_block_index{0};
    // The stop handshake between the two threads; sequentially consistent.
    std::atomic<bool> stop_request{false};
    std::atomic<bool> rendering{false};
    std::atomic<bool> thread_done{true};  // true while no render thread runs
    // Changes asked for by another thread, which the render thread makes at
    // the next tick, so that song state keeps one writer; -1 when none waits.
    std::atomic<int32_t> order_request{-1};
    std::atomic<int32_t> global_volume_request{-1};
    Thread* render_thread_handle = nullptr;
};

extern Playback playback;

// Releases whatever an ended playback left (the ring a closed device no longer
// holds) and puts every field back to its state at program start. For use
// while nothing plays.
void playback_reset();

// Sets the song's playback state (order 0, row 0, the given global volume),
// renders the whole ring, starts the device on it and starts the render thread.
// Needs audio_open first. False, with nothing started, when there is no
// memory for the buffers.
bool playback_start(Song* song, int32_t global_volume);
// Ends the render thread, silences every voice and releases the mix area and
// the position ring; the device keeps looping the last ring until audio_close.
// Harmless when nothing plays.
void playback_stop();
// Returns once no block is being rendered.
void wait_while_rendering();

// The render thread's procedure: re-renders the blocks the play position has
// left, looking again when the device has played into the next block (or
// sooner, on a device that cannot tell when), until playback_stop asks it to
// end. Returns 0.
int render_thread();
// One look of the render thread at a play position of `played_bytes` (bytes
// played since the start, counting on across the loop): renders every block
// the position has left since the last look, oldest first, up to the block
// being played.
void render_behind(uint32_t played_bytes);

// Renders block render_block_index of the ring: runs the song's tick handler at
// every tick boundary, mixes between them, records the block's position report
// and converts it into pcm_ring; then moves to the next block.
void render_block();

// render_block without the conversion: mixes the block into `mix`
// (block_frames float stereo frames holding zeros), or records its mixing
// while the mixer records (mix_plan.h), and moves on to the next block.
void render_block_mix(float* mix);
// Converts `frames` float stereo frames to 16-bit: nearest integer, ties to
// even, limited to -32768..32767. Nothing happens for frames <= 0 or a null
// pointer.
void float_to_pcm16(int16_t* dst, const float* src, int32_t frames);

// Order, row and elapsed milliseconds of the block being heard: the block
// holding the byte the device says reaches the loudspeaker now, or, where it
// cannot tell, the block at the play position. A null song, or no playback
// running, gives 0.
uint32_t position_order(const Song* song);
uint32_t position_row(const Song* song);
int32_t position_time(const Song* song);

// The levels of the block being heard; false, with `levels` untouched, for a
// null song or when no playback runs.
bool position_levels(const Song* song, LevelRecord* levels);

// Holds the sound at once where it is heard and plays on from there: the
// device keeps what it has queued, and the render thread, which renders only
// what the device has played, rests meanwhile.
void playback_pause();
void playback_resume();
// Asks the render thread to go to an order's first row, or to set the global
// volume, at its next tick; an order past the song's end goes to its last.
void request_order(int32_t order);
void request_global_volume(int32_t volume);

// Offline rendering: the state and buffers of playback_start without device,
// thread or pre-rendering. Needs audio_configure (or audio_open) first; ends
// with playback_stop, which then releases the PCM ring as well. False, with
// nothing started, when there is no memory for the buffers.
bool offline_start(Song* song, int32_t global_volume);
// Renders the next block of the stream and returns its block_frames frames,
// valid until the block comes round again.
const int16_t* offline_render_block();
