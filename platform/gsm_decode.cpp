// GSM 06.10 full-rate speech as wave files store it: blocks of 65 bytes that
// pack two 160-sample frames, the first in 33 bytes (its last nibble shared
// with the second frame) and the second in the remaining 32. libgsm decodes
// that packing with its WAV49 option, taking the two halves in turn.
#include <gsm.h>

#include <cstring>

#include "platform/codec_decoders.h"

namespace {

constexpr uint32_t block_bytes = 65;
constexpr uint32_t first_frame_bytes = 33;
constexpr int frame_samples = 160;
constexpr uint16_t block_samples = 2 * frame_samples;

bool open_gsm(const WaveFormat& format, void** state)
{
    if (format.block_align != block_bytes || format.extra_bytes < 2 || format.extra[0] != block_samples)
        return false;
    gsm decoder = gsm_create();
    if (!decoder)
        return false;
    int wav49 = 1;
    gsm_option(decoder, GSM_OPT_WAV49, &wav49);
    *state = decoder;
    return true;
}

// Only whole blocks are decoded: a frame cut short cannot be.
void decode_gsm(void* state, const WaveFormat&, const uint8_t* source, uint32_t source_bytes, PcmOutput& out)
{
    gsm decoder = static_cast<gsm>(state);
    for (uint32_t offset = 0; source_bytes - offset >= block_bytes && !out.full(); offset += block_bytes) {
        gsm_byte block[block_bytes];  // libgsm takes its input as writable
        std::memcpy(block, source + offset, block_bytes);
        gsm_signal samples[block_samples];
        gsm_decode(decoder, block, samples);
        gsm_decode(decoder, block + first_frame_bytes, samples + frame_samples);
        for (gsm_signal sample : samples)
            if (!out.put(sample))
                return;
    }
}

void close_gsm(void* state)
{
    gsm_destroy(static_cast<gsm>(state));
}

}  // namespace

const CodecDecoder gsm_decoder{WAVE_FORMAT_GSM610, open_gsm, decode_gsm, close_gsm};
