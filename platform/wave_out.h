// The sound device: it plays one caller-owned ring of 16-bit stereo frames in
// an endless loop and tells how many bytes it has played. Behind it is ALSA's
// "default" PCM or, where no sound device can be opened, a silent clock that
// consumes the ring at the real rate, so that everything else runs the same.
#pragma once

#include <cstdint>

#include "platform/wave_format.h"

// Results of the device operations; 0 is success.
enum WaveStatus : uint32_t {
    wave_ok = 0,
    wave_error = 1,              // the device failed
    wave_no_device = 2,          // no sound device opened: the silent clock stood in
    wave_invalid_handle = 3,     // no device is open under this handle
    wave_invalid_parameter = 4,  // a format or buffer the device cannot play
    wave_already_open = 5,       // the one device is open already
    wave_still_playing = 6,      // the buffer is still being played
    wave_unprepared = 7,         // the buffer was not prepared
};

// The device plays 16-bit PCM in 2 channels: 4 bytes a frame.
inline constexpr uint32_t wave_frame_bytes = 4;

// Header flags; the device sets prepared, in_queue and done.
inline constexpr uint32_t header_done = 1;        // given back by a reset
inline constexpr uint32_t header_prepared = 2;
inline constexpr uint32_t header_begin_loop = 4;  // first buffer of a loop
inline constexpr uint32_t header_end_loop = 8;    // last buffer of a loop
inline constexpr uint32_t header_in_queue = 16;   // being played

// One buffer handed to the device. The device plays only a looped buffer, one
// that is both the first and the last of its loop, and plays it for ever.
struct WaveHeader {
    unsigned char* data;
    uint32_t buffer_length;  // bytes, a whole number of frames
    uint32_t flags;
    uint32_t loops;
};

// The open device; the program has at most one.
struct WaveOut;

// Opens the sound device for the format and stores its handle. When no sound
// device can be opened it says why in one line on standard error and opens the
// silent clock instead, whose close reports wave_no_device.
WaveStatus wave_out_open(WaveOut** handle, const WaveFormat& format);
// Marks the header's buffer ready to be written.
WaveStatus wave_out_prepare(WaveOut* handle, WaveHeader* header);
// Starts playing the buffer at its first byte, looping without a gap; the
// device reads the buffer as it plays, so bytes rewritten behind the play
// position are heard on the next pass. ALSA is handed the buffer while a
// thread waits in wave_out_wait (the render thread nearly always does); with
// none waiting, it falls silent within 90 ms.
WaveStatus wave_out_write(WaveOut* handle, WaveHeader* header);
// The bytes played since the write, counting on across the loop and wrapping
// at 2^32. Left as it is when the device cannot tell.
WaveStatus wave_out_position(WaveOut* handle, uint32_t* played_bytes);
// The bytes heard since the write, counted as wave_out_position counts them:
// behind the played count by what ALSA and a sound server still hold before
// it reaches the loudspeaker. The silent clock's are those it has played.
WaveStatus wave_out_heard_position(WaveOut* handle, uint32_t* heard_bytes);
// Sleeps until the device has played `played_bytes` (as wave_out_position
// counts them), `longest_ms` at the most, handing ALSA the buffer meanwhile. A
// device that cannot tell when it plays on returns sooner, and the caller looks
// at the position again; one that plays nothing, or a handle that is not
// valid, sleeps the whole time.
WaveStatus wave_out_wait(WaveOut* handle, uint32_t played_bytes, uint32_t longest_ms);
// Holds the sound where it is: the position stands still and what the device
// has queued is kept, to be played first by the restart. ALSA carries the
// pause and the restart out in the thread that waits in wave_out_wait, which
// they wake at once; the silent clock stops counting at the call.
WaveStatus wave_out_pause(WaveOut* handle);
// Plays on from where the pause held the sound.
WaveStatus wave_out_restart(WaveOut* handle);
// Releases the header's buffer; refused while the buffer is being played.
WaveStatus wave_out_unprepare(WaveOut* handle, WaveHeader* header);
// Stops playing and gives the buffer back; the position returns to 0.
WaveStatus wave_out_reset(WaveOut* handle);
// Stops playing and closes the device; the handle is no longer valid.
WaveStatus wave_out_close(WaveOut* handle);
