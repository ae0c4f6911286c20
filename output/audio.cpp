#include "output/audio.h"

#include "mixer/mixer.h"

WaveOut* wave_out = nullptr;
uint32_t sample_rate = 0;
WaveFormat wave_format{};
WaveHeader wave_header{};
float seconds_per_sample = 0.0f;
int32_t block_frames = 0;
int32_t ring_frames = 0;
int32_t blocks_in_ring = 0;

namespace {

constexpr int32_t block_ms = 20;

}  // namespace

void audio_open(uint32_t rate)
{
    audio_close();
    sample_rate = rate;
    wave_format = {wave_format_pcm, 2, rate, rate * wave_frame_bytes, wave_frame_bytes, 16};
    wave_out_open(&wave_out, wave_format);
    audio_configure(rate);
}

void audio_configure(uint32_t rate)
{
    sample_rate = rate;
    seconds_per_sample = static_cast<float>(1.0 / rate);
    block_frames = (static_cast<int32_t>(rate) * block_ms / 1000 + 3) & ~3;
    blocks_in_ring = latency_ms / block_ms * 2;
    ring_frames = blocks_in_ring * block_frames;
    mixer_configure(rate);
}

int audio_close()
{
    wave_out_reset(wave_out);
    return static_cast<int>(wave_out_close(wave_out));
}

void prepare_ring(void* ring, uint32_t bytes)
{
    wave_header = {};
    wave_header.data = static_cast<unsigned char*>(ring);
    wave_header.buffer_length = bytes;
    wave_header.flags = header_begin_loop | header_end_loop;
    wave_header.loops = UINT32_MAX;
    wave_out_prepare(wave_out, &wave_header);
}

void start_ring()
{
    wave_out_write(wave_out, &wave_header);
}

void query_play_position(uint32_t* played_bytes)
{
    wave_out_position(wave_out, played_bytes);
}

void unprepare_ring()
{
    if (!wave_header.data)
        return;
    wave_out_unprepare(wave_out, &wave_header);
    wave_header.flags &= ~header_prepared;
}
