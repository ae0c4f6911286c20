/*
 * Finds a decoder by the source's format tag in the null-ended table and keeps it, its state and
 * the source format in the stream. Convert bounds the destination with a PcmOutput for that
 * decoder, and close releases the state and zeroes the stream.
 */
#include "platform/codec_service.h"

#include "platform/codec_decoders.h"

namespace {

constexpr uint32_t service_rate = 8000;

// Only straight decoding is offered: no resampling, no channel mixing.
bool is_service_pcm(const WaveFormat& format)
{
    return format.format_tag == WAVE_FORMAT_PCM && format.channels == 1 && format.samples_per_second == service_rate &&
           format.block_align == 2 && format.bits_per_sample == 16;
}

}  // namespace

CodecStream codec_stream_open(const WaveFormat* source, const WaveFormat* destination)
{
    CodecStream stream{};
    if (!source || !destination || !is_service_pcm(*destination) || source->channels != 1 ||
        source->samples_per_second != service_rate)
        return stream;
    for (const CodecDecoder* const* entry = known_decoders; *entry; ++entry) {
        const CodecDecoder* decoder = *entry;
        if (decoder->format_tag != source->format_tag)
            continue;
        // The first decoder with the tag decides: if its open refuses, the search stops and the
        // stream stays without a decoder.
        if (decoder->open(*source, &stream.state)) {
            stream.decoder = decoder;
            stream.source = source;
        }
        break;
    }
    return stream;
}

uint32_t codec_stream_convert(const CodecStream* stream, const uint8_t* source, uint32_t source_bytes,
                              void* destination, uint32_t destination_bytes)
{
    if (!stream->decoder)
        return 0;
    int16_t* const start = static_cast<int16_t*>(destination);
    // An odd byte count drops its last byte, so 7 bytes hold 3 samples.
    PcmOutput out{start, start + destination_bytes / 2};
    stream->decoder->decode(stream->state, *stream->source, source, source_bytes, out);
    // For example, 160 samples written give 320 bytes.
    return static_cast<uint32_t>(out.next - start) * 2;
}

void codec_stream_close(CodecStream* stream)
{
    if (stream->decoder && stream->decoder->close)
        stream->decoder->close(stream->state);
    *stream = CodecStream{};
}
