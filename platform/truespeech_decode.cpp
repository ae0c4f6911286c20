// DSP Group TrueSpeech: 32-byte blocks of 240 samples, decoded by libavcodec.
// libavcodec and libavutil are loaded when the first TrueSpeech stream is
// opened: together they pull in about a hundred libraries, which every start
// of a program would otherwise pay for. Where they cannot be loaded, TrueSpeech
// streams are refused, as they are where libavcodec has no such decoder.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/version.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/version.h>
}

#include <cstring>
#include <new>
#include <string>

#include "platform/codec_decoders.h"
#include "platform/shared_library.h"

namespace {

constexpr uint32_t block_bytes = 32;
constexpr uint16_t block_samples = 240;

// The functions used, of the types the headers declare; the libraries opened
// are those of the headers' major versions, whose layouts these headers give.
struct Libavcodec {
    decltype(&::avcodec_find_decoder) avcodec_find_decoder;
    decltype(&::avcodec_alloc_context3) avcodec_alloc_context3;
    decltype(&::avcodec_open2) avcodec_open2;
    decltype(&::avcodec_send_packet) avcodec_send_packet;
    decltype(&::avcodec_receive_frame) avcodec_receive_frame;
    decltype(&::avcodec_free_context) avcodec_free_context;
    decltype(&::av_packet_alloc) av_packet_alloc;
    decltype(&::av_packet_free) av_packet_free;
    decltype(&::av_frame_alloc) av_frame_alloc;
    decltype(&::av_frame_unref) av_frame_unref;
    decltype(&::av_frame_free) av_frame_free;
    decltype(&::av_channel_layout_default) av_channel_layout_default;
    decltype(&::av_log_set_level) av_log_set_level;
};

// The library of a header's major version, such as libavcodec.so.59.
void* load_major_version(const std::string& name, int major, std::string& reason)
{
    return load_shared_library((name + ".so." + std::to_string(major)).c_str(), reason);
}

const Libavcodec* load_libavcodec()
{
    static Libavcodec functions;
    // The codec service tells no caller why a stream was refused.
    std::string reason;
    void* const avutil = load_major_version("libavutil", LIBAVUTIL_VERSION_MAJOR, reason);
    void* const avcodec = avutil ? load_major_version("libavcodec", LIBAVCODEC_VERSION_MAJOR, reason) : nullptr;
    if (!avcodec)
        return nullptr;
#define FIND(library, name) find_library_function(library, #name, functions.name, reason)
    const bool found = FIND(avcodec, avcodec_find_decoder) && FIND(avcodec, avcodec_alloc_context3) &&
                       FIND(avcodec, avcodec_open2) && FIND(avcodec, avcodec_send_packet) &&
                       FIND(avcodec, avcodec_receive_frame) && FIND(avcodec, avcodec_free_context) &&
                       FIND(avcodec, av_packet_alloc) && FIND(avcodec, av_packet_free) &&
                       FIND(avutil, av_frame_alloc) && FIND(avutil, av_frame_unref) && FIND(avutil, av_frame_free) &&
                       FIND(avutil, av_channel_layout_default) && FIND(avutil, av_log_set_level);
#undef FIND
    if (!found)
        return nullptr;
    // The library reports damaged frames on stderr; the player prints nothing
    // but its banner, and damaged samples simply sound as they decode.
    functions.av_log_set_level(AV_LOG_QUIET);
    return &functions;
}

// Loaded by the first caller, once for the process, whichever thread asks;
// null when the libraries cannot be loaded.
const Libavcodec* libavcodec()
{
    static const Libavcodec* const loaded = load_libavcodec();
    return loaded;
}

struct TrueSpeechDecoder {
    const Libavcodec* av;
    AVCodecContext* context;
    AVPacket* packet;
    AVFrame* frame;
};

void close_truespeech(void* state)
{
    auto* decoder = static_cast<TrueSpeechDecoder*>(state);
    decoder->av->avcodec_free_context(&decoder->context);
    decoder->av->av_packet_free(&decoder->packet);
    decoder->av->av_frame_free(&decoder->frame);
    delete decoder;
}

// Codec data: revision, then samples per block.
bool open_truespeech(const WaveFormat& format, void** state)
{
    if (format.block_align != block_bytes || format.extra_bytes < 4 || format.extra[1] != block_samples)
        return false;
    const Libavcodec* const av = libavcodec();
    if (!av)
        return false;
    const AVCodec* codec = av->avcodec_find_decoder(AV_CODEC_ID_TRUESPEECH);
    if (!codec)
        return false;
    auto* decoder = new (std::nothrow)
        TrueSpeechDecoder{av, av->avcodec_alloc_context3(codec), av->av_packet_alloc(), av->av_frame_alloc()};
    if (!decoder)
        return false;
    bool ready = decoder->context && decoder->packet && decoder->frame;
    if (ready) {
        decoder->context->sample_rate = static_cast<int>(format.samples_per_second);
        av->av_channel_layout_default(&decoder->context->ch_layout, format.channels);
        decoder->context->block_align = format.block_align;
        ready = av->avcodec_open2(decoder->context, codec, nullptr) == 0 &&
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
    const Libavcodec* const av = decoder->av;
    // The library may read a little past a packet's end.
    uint8_t block[block_bytes + AV_INPUT_BUFFER_PADDING_SIZE] = {};
    for (uint32_t offset = 0; source_bytes - offset >= block_bytes && !out.full(); offset += block_bytes) {
        std::memcpy(block, source + offset, block_bytes);
        decoder->packet->data = block;
        decoder->packet->size = block_bytes;
        if (av->avcodec_send_packet(decoder->context, decoder->packet) != 0)
            return;
        while (av->avcodec_receive_frame(decoder->context, decoder->frame) == 0) {
            const auto* samples = reinterpret_cast<const int16_t*>(decoder->frame->data[0]);
            bool room = true;
            for (int i = 0; i < decoder->frame->nb_samples && room; ++i)
                room = out.put(samples[i]);
            av->av_frame_unref(decoder->frame);
            if (!room)
                return;
        }
    }
}

}  // namespace

const CodecDecoder truespeech_decoder{WAVE_FORMAT_DSPGROUP_TRUESPEECH, open_truespeech, decode_truespeech,
                                      close_truespeech};
