// A format descriptor as wave files carry it: the fixed fields, then
// extra_bytes bytes of codec data. The sound device and the codec service both
// describe their streams with it.
#pragma once

#include <cstdint>

// Format tags of the formats the device and the codec service know.
inline constexpr uint16_t WAVE_FORMAT_PCM = 1;
inline constexpr uint16_t WAVE_FORMAT_ADPCM = 2;
inline constexpr uint16_t WAVE_FORMAT_ALAW = 6;
inline constexpr uint16_t WAVE_FORMAT_MULAW = 7;
inline constexpr uint16_t WAVE_FORMAT_DVI_ADPCM = 17;
inline constexpr uint16_t WAVE_FORMAT_DSPGROUP_TRUESPEECH = 34;
inline constexpr uint16_t WAVE_FORMAT_GSM610 = 49;

inline constexpr int wave_format_extra_words = 16;

// Every codec here lays its data out as little-endian 16-bit words, so it is
// kept as words; signed values as their 16-bit two's complement.
struct WaveFormat {
    uint16_t format_tag;
    uint16_t channels;
    uint32_t samples_per_second;
    uint32_t average_bytes_per_second;
    uint16_t block_align;  // bytes of one frame, or of one codec block
    uint16_t bits_per_sample;
    uint16_t extra_bytes;  // codec data bytes in extra
    uint16_t extra[wave_format_extra_words];
};
