// Renders a song image offline through the player's own block renderer, so
// that the frames are the ones the player sends to the sound device, and
// stops where the caller asks: after a number of returns to the song's loop
// point, or after a number of frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

inline constexpr uint32_t render_rate = 44100;

struct RenderLimits {
    int64_t loops = 0;        // stop at this return to the loop point; 0: no such stop
    uint64_t max_frames = 0;  // stop here at the latest
    int threads = 0;          // at most this many threads mix; 0: one per processor
};

struct RenderResult {
    uint64_t frames = 0;   // frames rendered
    int64_t returns = 0;   // returns to the loop point within them
    bool stopped = false;  // false when the sink refused frames
};

struct Song;

// Takes interleaved stereo frames; false stops the render.
using FrameSink = std::function<bool(const int16_t* frames, std::size_t count)>;

// Sees the song after each of its ticks, when the channels and voices hold
// what the tick's frames will play.
using TickObserver = std::function<void(const Song& song)>;

// Loads the image (which must pass check_song_image), plays it from the start
// with the player's starting global volume and hands every frame to sink, in
// order. progress, when given, hears the frames and returns so far after
// every block; on_tick, when given, sees every tick. Throws std::bad_alloc,
// before any frame, when the system refuses the memory for the song.
// However many threads mix, the frames are the same, and sink, progress and
// on_tick are called on the calling thread only; with more than one, on_tick
// sees the ticks of a few blocks before sink hears their frames (and, when
// sink refuses, perhaps those of a few blocks more).
RenderResult render_song(const uint8_t* image, const RenderLimits& limits, const FrameSink& sink,
                         const std::function<void(const RenderResult&)>& progress = {},
                         const TickObserver& on_tick = {});
