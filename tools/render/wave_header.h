// The header of a WAV file of 16-bit stereo PCM, byte for byte as libsndfile
// writes it, for the writers of WAV files that do without libsndfile.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::size_t wave_header_bytes = 44;
// The most bytes of frames the header's 32-bit sizes can count.
inline constexpr uint64_t wave_max_data_bytes = (0xFFFFFFFFu - (wave_header_bytes - 8)) / 4 * 4;

// The header of a file that holds data_bytes of frames at `rate`.
std::array<uint8_t, wave_header_bytes> wave_header(uint32_t rate, uint32_t data_bytes);
