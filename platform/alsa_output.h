// ALSA behind the sound device: a feeder thread copies a looped ring of 16-bit
// stereo frames to the "default" PCM in periods of 10 ms.
#pragma once

#include <cstdint>
#include <string>

struct AlsaOutput;

// Opens "default" for 16-bit stereo at the rate; null, and the reason, when
// ALSA refuses.
AlsaOutput* alsa_output_open(uint32_t rate, std::string* reason);
// Starts feeding the ring from its first byte, over and over.
void alsa_output_start(AlsaOutput* output, const unsigned char* ring, uint32_t ring_bytes);
// The bytes the feeder has taken from the ring since the start, wrapping at 2^32.
uint32_t alsa_output_consumed(AlsaOutput* output);
// Stops feeding and drops what the device still holds; the ring is free again.
void alsa_output_stop(AlsaOutput* output);
// Stops and closes; null is ignored.
void alsa_output_close(AlsaOutput* output);
