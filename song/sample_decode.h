// Expansion of one stored sample into 8000 Hz mono 16-bit data.
#pragma once

#include <cstdint>

#include "platform/codec_service.h"
#include "song/image_layout.h"

struct SampleDecodeRequest {
    uint32_t loop_start;
    uint32_t loop_end;           // may be lowered to sample_count
    uint32_t loop_type;          // the stored type's loop bits; only zero or not matters
    uint32_t sample_count;       // set by the decoder
    int16_t* data;               // set by the decoder; owned by the sample afterwards
    const uint8_t* source;       // first codec byte
    uint32_t decoded_bytes;
    uint32_t source_bytes;
    uint32_t format_index;       // row of the source format table
    uint32_t crossfade_percent;  // may be lowered to 100
    uint32_t gain;               // factor (gain + 16) / 16
};

// Spare bytes after the decoded data: room for the loop guard sample and for a
// reader that looks one sample past the end.
inline constexpr uint32_t decode_spare_bytes = 1024;

// The codecs a stored sample may use, by its format index.
extern const WaveFormat source_formats[image_layout::source_format_count];
// What every sample decodes to: 8000 Hz mono 16-bit PCM.
extern const WaveFormat decoded_format;

// Decodes the request's codec bytes into a new block of decoded_bytes plus the
// spare bytes, then amplifies the samples and crossfades the loop. False, with
// no block left behind, when memory runs out.
bool sample_decode(SampleDecodeRequest* request);
