// The audio codec service: converts speech-codec bytes into 16-bit PCM.
// A stream is opened for a pair of formats, converts one source in one call
// and is closed again; no call reports failure to a caller that does not ask.
#pragma once

#include <cstdint>

#include "platform/wave_format.h"

struct CodecDecoder;

// An open conversion; its fields are the service's own. On Linux a stream whose
// decoder is null converts nothing; on Windows state holds the system's stream.
struct CodecStream {
    const CodecDecoder* decoder;
    const WaveFormat* source;
    void* state;  // the decoder's own state, for the codecs that keep one
};

// Opens a conversion from source to destination. The service decodes mono
// 8000 Hz sources into mono 8000 Hz 16-bit PCM; for anything else, a null
// source included, the stream has no decoder.
CodecStream codec_stream_open(const WaveFormat* source, const WaveFormat* destination);

// Converts source_bytes codec bytes in one go into little-endian 16-bit
// samples written from the start of destination (2-byte aligned), whole
// samples only and never more than destination_bytes. A block that the source
// holds only in part is decoded as far as its codec allows. Returns the number
// of bytes written.
uint32_t codec_stream_convert(const CodecStream* stream, const uint8_t* source, uint32_t source_bytes,
                              void* destination, uint32_t destination_bytes);

// Releases what the stream holds; a stream without decoder holds nothing.
void codec_stream_close(CodecStream* stream);
