/*
 * Keeps the one AudioOutput state and passes every ring operation to the wave_out calls on its
 * device. audio_open closes any earlier device, sets the 16-bit stereo format and opens the
 * device, then audio_configure derives the sizes and configures the mixer and replayer for the
 * rate. prepare_ring must run before start_ring.
 */
#include "output/audio.h"

#include "mixer/mixer.h"
#include "replay/replayer.h"

AudioOutput audio{};

namespace {

constexpr int32_t block_ms = 20;

}  // namespace

void audio_reset()
{
    audio = AudioOutput{};
}

void audio_open(uint32_t rate)
{
    audio_close();
    audio.sample_rate = rate;
    audio.wave_format = {WAVE_FORMAT_PCM, 2, rate, rate * wave_frame_bytes, wave_frame_bytes, 16, 0, {}};
    wave_out_open(&audio.wave_out, audio.wave_format);
    audio_configure(rate);
}

void audio_configure(uint32_t rate)
{
    audio.sample_rate = rate;
    audio.seconds_per_sample = static_cast<float>(1.0 / rate);
    // Rounds 20 ms up to a multiple of 4 frames: at 44100, 882 + 3 = 885, masked to 884.
    audio.block_frames = (static_cast<int32_t>(rate) * block_ms / 1000 + 3) & ~3;
    // 70 / 20 = 3 in integers, so 6 blocks, 5304 frames at 44100.
    audio.blocks_in_ring = latency_ms / block_ms * 2;
    audio.ring_frames = audio.blocks_in_ring * audio.block_frames;
    mixer_configure(rate);
    replay_configure(rate);
}

int audio_close()
{
    wave_out_reset(audio.wave_out);
    return static_cast<int>(wave_out_close(audio.wave_out));
}

void prepare_ring(void* ring, uint32_t bytes)
{
    audio.wave_header = {};
    audio.wave_header.data = static_cast<unsigned char*>(ring);
    audio.wave_header.buffer_length = bytes;
    audio.wave_header.flags = header_begin_loop | header_end_loop;
    audio.wave_header.loops = UINT32_MAX;
    wave_out_prepare(audio.wave_out, &audio.wave_header);
}

void start_ring()
{
    wave_out_write(audio.wave_out, &audio.wave_header);
}

void query_play_position(uint32_t* played_bytes)
{
    wave_out_position(audio.wave_out, played_bytes);
}

bool query_heard_position(uint32_t* heard_bytes)
{
    return wave_out_heard_position(audio.wave_out, heard_bytes) == wave_ok;
}

void wait_for_play_position(uint32_t played_bytes, uint32_t longest_ms)
{
    wave_out_wait(audio.wave_out, played_bytes, longest_ms);
}

void pause_ring()
{
    wave_out_pause(audio.wave_out);
}

void restart_ring()
{
    wave_out_restart(audio.wave_out);
}

void unprepare_ring()
{
    // No ring has been described since the header was last cleared, so there is nothing to
    // release.
    if (!audio.wave_header.data)
        return;
    wave_out_unprepare(audio.wave_out, &audio.wave_header);
    audio.wave_header.flags &= ~header_prepared;
}
