// The decoders behind the codec service, one per format tag.
#pragma once

#include <cstdint>

#include "platform/codec_service.h"

// Where a decoder puts its samples; it refuses samples once the room given by
// the caller is used up, so no decoder can write past it.
struct PcmOutput {
    int16_t* next;
    int16_t* end;

    bool full() const { return next == end; }

    // Stores one sample; false when there is no room for it.
    bool put(int16_t sample)
    {
        if (next == end)
            return false;
        *next++ = sample;
        return true;
    }
};

struct CodecDecoder {
    uint16_t format_tag;
    // Checks the source format and sets up the decoder's state; false refuses
    // the stream.
    bool (*open)(const WaveFormat& format, void** state);
    // Decodes the source into the output until either runs out.
    void (*decode)(void* state, const WaveFormat& format, const uint8_t* source, uint32_t source_bytes,
                   PcmOutput& out);
    // Releases the state; null for decoders that keep none.
    void (*close)(void* state);
};

// A little-endian 16-bit value at any byte offset.
inline uint16_t load_u16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

extern const CodecDecoder alaw_decoder;
extern const CodecDecoder mulaw_decoder;
extern const CodecDecoder ms_adpcm_decoder;
extern const CodecDecoder ima_adpcm_decoder;
extern const CodecDecoder gsm_decoder;
#if HAVE_LIBAVCODEC
extern const CodecDecoder truespeech_decoder;
#endif

// The decoders the service knows, ending in null, found by the source's
// format tag. Each program has its table: the tools and tests every decoder
// (all_decoders.cpp), the player only those its own song needs, so that it
// carries no other decoder nor the libraries behind them.
extern const CodecDecoder* const known_decoders[];
