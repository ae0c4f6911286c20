// The output device: 16-bit stereo PCM at the rate asked for, one looping ring
// of blocks, and the block and ring sizes derived from the rate.
#pragma once

#include <cstdint>

#include "platform/wave_out.h"

// The latency setting; it sizes the ring only through latency_ms / 20 = 3.
inline constexpr int32_t latency_ms = 70;

// The output's state: the device, the stream format and the sizes derived
// from the rate.
struct AudioOutput {
    WaveOut* wave_out;  // null until audio_open
    uint32_t sample_rate;
    WaveFormat wave_format;
    WaveHeader wave_header;  // the ring, once prepare_ring has described it
    float seconds_per_sample;
    int32_t block_frames;  // 20 ms rounded up to a multiple of 4 frames
    int32_t ring_frames;
    int32_t blocks_in_ring;
};

extern AudioOutput audio;

// Forgets the device and every setting, as at program start; for use while no
// device is open.
void audio_reset();

// Opens the device (closing one opened before) and fixes the settings above.
void audio_open(uint32_t rate);
// Fixes the rate and the settings derived from it, clears the voices and hands
// the rate to the replayer, without a device: what rendering needs, for
// audio_open and offline use.
void audio_configure(uint32_t rate);
// Stops and closes the device; its status becomes the program's exit status.
int audio_close();

// The ring's road through the device; no result is examined.
// Describes the ring as one buffer looped for ever and prepares it.
void prepare_ring(void* ring, uint32_t bytes);
// Starts playing the ring at its first frame.
void start_ring();
// The bytes played since start_ring, counting on across the loop; left as it
// is when the device cannot tell.
void query_play_position(uint32_t* played_bytes);
// The bytes heard since start_ring, counted as query_play_position counts
// them; they trail the played count by what the system still holds before
// the loudspeaker. False, with the count left as it is, when the device cannot
// tell.
bool query_heard_position(uint32_t* heard_bytes);
// Sleeps until the device has played `played_bytes`, `longest_ms` at the most;
// sooner on a device that cannot tell when it plays on.
void wait_for_play_position(uint32_t played_bytes, uint32_t longest_ms);
// Holds the ring's sound where it is, and plays on from there.
void pause_ring();
void restart_ring();
// Releases the ring from the device while it may still play.
void unprepare_ring();
