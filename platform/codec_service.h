// The audio codec service: converts speech-codec bytes into 16-bit PCM.
// A stream is opened for a pair of formats, converts one source in one call
// and is closed again; no call reports failure to a caller that does not ask.
#pragma once

#include <cstdint>

// Format tags of the codecs the service knows.
inline constexpr uint16_t WAVE_FORMAT_PCM = 1;
inline constexpr uint16_t WAVE_FORMAT_ADPCM = 2;
inline constexpr uint16_t WAVE_FORMAT_ALAW = 6;
inline constexpr uint16_t WAVE_FORMAT_MULAW = 7;
inline constexpr uint16_t WAVE_FORMAT_DVI_ADPCM = 17;
inline constexpr uint16_t WAVE_FORMAT_DSPGROUP_TRUESPEECH = 34;
inline constexpr uint16_t WAVE_FORMAT_GSM610 = 49;

inline constexpr int wave_format_extra_words = 16;

// A format descriptor as wave files carry it: the fixed fields, then cbSize
// bytes of codec data. Every codec here lays that data out as little-endian
// 16-bit words, so it is kept as words; signed values as their 16-bit
// two's complement.
struct WaveFormat {
    uint16_t wFormatTag;
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    uint16_t nBlockAlign;
    uint16_t wBitsPerSample;
    uint16_t cbSize;
    uint16_t extra[wave_format_extra_words];
};

struct CodecDecoder;

// An open conversion. A stream whose decoder is null converts nothing.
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
