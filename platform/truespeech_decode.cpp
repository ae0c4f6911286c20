// DSP Group TrueSpeech: 32-byte blocks of 240 samples, decoded by libavcodec.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

#include <cstring>
#include <new>

#include "platform/codec_decoders.h"

namespace {

constexpr uint32_t block_bytes = 32;
constexpr uint16_t block_samples = 240;

struct TrueSpeechDecoder {
    AVCodecContext* context;
    AVPacket* packet;
    AVFrame* frame;
};

void close_truespeech(void* state)
{
    auto* decoder = static_cast<TrueSpeechDecoder*>(state);
    avcodec_free_context(&decoder->context);
    av_packet_free(&decoder->packet);
    av_frame_free(&decoder->frame);
    delete decoder;
}

// Codec data: revision, then samples per block.
bool open_truespeech(const WaveFormat& format, void** state)
{
    if (format.block_align != block_bytes || format.extra_bytes < 4 || format.extra[1] != block_samples)
        return false;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_TRUESPEECH);
    if (!codec)
        return false;
    // The library reports damaged frames on stderr; the player prints nothing
    // but its banner, and damaged samples simply sound as they decode.
    av_log_set_level(AV_LOG_QUIET);
    auto* decoder = new (std::nothrow) TrueSpeechDecoder{avcodec_alloc_context3(codec), av_packet_alloc(), av_frame_alloc()};
    if (!decoder)
        return false;
    bool ready = decoder->context && decoder->packet && decoder->frame;
    if (ready) {
        decoder->context->sample_rate = static_cast<int>(format.samples_per_second);
        av_channel_layout_default(&decoder->context->ch_layout, format.channels);
        decoder->context->block_align = format.block_align;
        ready = avcodec_open2(decoder->context, codec, nullptr) == 0 &&
                decoder->context->sample_fmt == AV_SAMPLE_FMT_S16;
    }
    if (!ready) {
        close_truespeech(decoder);
        return false;
    }
    *state = decoder;
    return true;
}

// One packet per block; an incomplete trailing block is dropped.
void decode_truespeech(void* state, const WaveFormat&, const uint8_t* source, uint32_t source_bytes, PcmOutput& out)
{
    auto* decoder = static_cast<TrueSpeechDecoder*>(state);
    // The library may read a little past a packet's end.
    uint8_t block[block_bytes + AV_INPUT_BUFFER_PADDING_SIZE] = {};
    for (uint32_t offset = 0; source_bytes - offset >= block_bytes && !out.full(); offset += block_bytes) {
        std::memcpy(block, source + offset, block_bytes);
        decoder->packet->data = block;
        decoder->packet->size = block_bytes;
        if (avcodec_send_packet(decoder->context, decoder->packet) != 0)
            return;
        while (avcodec_receive_frame(decoder->context, decoder->frame) == 0) {
            const auto* samples = reinterpret_cast<const int16_t*>(decoder->frame->data[0]);
            bool room = true;
            for (int i = 0; i < decoder->frame->nb_samples && room; ++i)
                room = out.put(samples[i]);
            av_frame_unref(decoder->frame);
            if (!room)
                return;
        }
    }
}

}  // namespace

const CodecDecoder truespeech_decoder{WAVE_FORMAT_DSPGROUP_TRUESPEECH, open_truespeech, decode_truespeech,
                                      close_truespeech};
