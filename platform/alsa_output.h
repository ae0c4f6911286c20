// ALSA behind the sound device. It has no thread of its own: the thread that
// waits for the device (the render thread) hands the "default" PCM the looped
// ring one period of 30 ms at a time, as the PCM has room, and so wakes only
// when the PCM has played a period. While no thread waits, the PCM plays what
// it holds, three periods at the most, and then falls silent.
#pragma once

#include <cstdint>
#include <string>

struct AlsaOutput;

// Opens "default" for 16-bit stereo at the rate; null, and the reason, when
// ALSA refuses.
AlsaOutput* alsa_output_open(uint32_t rate, std::string* reason);
// Starts playing the ring from its first byte: the PCM takes what it holds of
// it at once. The ring must be longer than that, three periods.
void alsa_output_start(AlsaOutput* output, const unsigned char* ring, uint32_t ring_bytes);
// The bytes the PCM has taken from the ring since the start, wrapping at 2^32.
uint32_t alsa_output_consumed(AlsaOutput* output);
// The bytes heard since the start: those consumed less what ALSA and a sound
// server behind it still hold, as ALSA told at the last period handed over,
// played on at the rate since. Wraps at 2^32 as the consumed count does.
uint32_t alsa_output_heard(AlsaOutput* output);
// Hands the PCM the ring's next periods as it has room for them, until it has
// taken `consumed_bytes` (as alsa_output_consumed counts them), `longest_ms`
// at the most. False once the PCM has failed for good.
bool alsa_output_wait(AlsaOutput* output, uint32_t consumed_bytes, uint32_t longest_ms);
// Asks the waiting thread to pause (true) or play on (false), and wakes it.
// The PCM's own pause is used where it has one; elsewhere what it holds is
// dropped and handed over again, ahead of the ring, by the restart.
void alsa_output_pause(AlsaOutput* output, bool pause);
// Stops at once and drops what the PCM still holds; the ring is free again.
void alsa_output_stop(AlsaOutput* output);
// Stops and closes; null is ignored.
void alsa_output_close(AlsaOutput* output);
