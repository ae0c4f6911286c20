#include "song/sample_decode.h"

#include <cmath>
#include <cstddef>

#include "platform/adpcm_steps.h"
#include "song/memory.h"

namespace {

// Microsoft ADPCM's codec data: samples per block, the number of coefficient
// pairs, then the standard pairs, signed values as their 16-bit two's
// complement.
constexpr WaveFormat ms_adpcm_format()
{
    WaveFormat format{WAVE_FORMAT_ADPCM, 1, 8000, 4096, 256, 4, 32, {500, ms_adpcm::coefficient_pairs}};
    for (int pair = 0; pair < ms_adpcm::coefficient_pairs; ++pair) {
        format.extra[2 + 2 * pair] = static_cast<uint16_t>(ms_adpcm::coefficients[pair][0]);
        format.extra[3 + 2 * pair] = static_cast<uint16_t>(ms_adpcm::coefficients[pair][1]);
    }
    return format;
}

}  // namespace

const WaveFormat source_formats[image_layout::source_format_count] = {
    // tag, channels, rate, bytes per second, block bytes, bits, codec data bytes, codec data
    {WAVE_FORMAT_ALAW, 1, 8000, 8000, 1, 8, 0, {}},
    {WAVE_FORMAT_MULAW, 1, 8000, 8000, 1, 8, 0, {}},
    ms_adpcm_format(),
    // samples per block
    {WAVE_FORMAT_DVI_ADPCM, 1, 8000, 4055, 256, 4, 2, {505}},
    // samples per block
    {WAVE_FORMAT_GSM610, 1, 8000, 1625, 65, 0, 2, {320}},
    // revision, samples per block, 28 zero bytes
    {WAVE_FORMAT_DSPGROUP_TRUESPEECH, 1, 8000, 1067, 32, 1, 32, {1, 240}},
};

const WaveFormat decoded_format = {WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0, {}};

namespace {

// Multiplies every sample by (gain + 16) / 16, clamping before rounding.
void apply_gain(int16_t* data, uint32_t sample_count, uint32_t gain)
{
    const double factor = (gain + 16.0) * 0.0625;
    for (uint32_t i = 0; i < sample_count; ++i) {
        double v = data[i] * factor;
        if (v > 32767)
            v = 32767;
        if (v < -32768)
            v = -32768;
        data[i] = static_cast<int16_t>(std::lrint(v));
    }
}

// Blends the last n samples of the loop towards its first n taken in reverse,
// so that the jump from the loop end back to its start does not click. The
// head is copied first because the two regions overlap above 50 percent.
// False when there is no memory for the copy.
bool crossfade_loop(SampleDecodeRequest* request)
{
    if (request->loop_end > request->sample_count)
        request->loop_end = request->sample_count;
    if (request->crossfade_percent > 100)
        request->crossfade_percent = 100;
    int16_t* data = request->data;
    const uint32_t loop_start = request->loop_start;
    const uint32_t loop_end = request->loop_end;
    const uint32_t n = ((loop_end - loop_start) * request->crossfade_percent) / 100;

    int16_t* head = static_cast<int16_t*>(mem_alloc(std::size_t{n} * 2));
    if (n != 0 && !head)
        return false;
    for (uint32_t k = 0; k < n; ++k)
        head[k] = data[loop_start + k];
    const double r = 1.0 / n;
    for (uint32_t k = 0; k < n; ++k) {
        const double w = k * r;
        const double a = data[loop_end - n + k];
        const double b = head[n - 1 - k];
        data[loop_end - n + k] = static_cast<int16_t>(std::lrint((1 - w) * a + w * b));
    }
    mem_free(head);
    return true;
}

}  // namespace

// No result of the codec service is looked at: whatever it does not write
// stays as the zero-filled block arrived, so a sample it cannot decode loads
// as silence of its stored length.
bool sample_decode(SampleDecodeRequest* request)
{
    request->data = static_cast<int16_t*>(mem_alloc(std::size_t{request->decoded_bytes} + decode_spare_bytes));
    if (!request->data)
        return false;
    const WaveFormat* source =
        request->format_index < image_layout::source_format_count ? &source_formats[request->format_index] : nullptr;
    CodecStream stream = codec_stream_open(source, &decoded_format);
    codec_stream_convert(&stream, request->source, request->source_bytes, request->data, request->decoded_bytes);
    codec_stream_close(&stream);
    request->sample_count = request->decoded_bytes / 2;

    apply_gain(request->data, request->sample_count, request->gain);
    if (request->loop_type != 0 && request->crossfade_percent != 0 && !crossfade_loop(request)) {
        mem_free(request->data);
        request->data = nullptr;
        return false;
    }
    return true;
}
