// What the fuzzers do with one input, shared by the libFuzzer programs and
// the replay of the stored inputs in the test suite. Each returns normally
// when the input is refused cleanly or plays; a fault is a crash, a sanitizer
// report, or an abort with a message on stderr.
#pragma once

#include <cstddef>
#include <cstdint>

// A song image: checked, and when the checker accepts it, loaded and played
// for a few blocks through the offline renderer.
void fuzz_song_image(const uint8_t* data, std::size_t size);

// An XM module: read, converted and written as an image, which the checker
// must accept, then played like a song image.
void fuzz_xm_module(const uint8_t* data, std::size_t size);

// Packed bytes: unpacked as they are into a block of the size their header
// gives (up to 4 MiB), which must stay inside both blocks; then packed as
// bytes of their own, which must unpack to themselves.
void fuzz_packed_stream(const uint8_t* data, std::size_t size);
