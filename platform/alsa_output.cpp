#include "platform/alsa_output.h"

#include <alsa/asoundlib.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/wave_out.h"

// What "consumed" means, and why the ring stays consistent.
//
// The feeder hands the ring to ALSA one period at a time, straight from the
// ring's memory, and counts a period as consumed once snd_pcm_writei has
// copied it. So the count never runs ahead of what has been read: every byte
// before it has left the ring for good and may be rewritten, and the block
// holding it is still being read and is left alone by the render thread, which
// only rewrites the blocks wholly behind the count. Ahead of the count the
// feeder reads at most one period (10 ms), inside the block being played or
// the next one, both rendered a whole ring (about 120 ms) earlier. ALSA and
// the sound server hold what was consumed for up to 40 ms more before it is
// heard; that delays the sound but never the reading.
//
// The ring is shared with the render thread without a lock: the count is only
// ever changed by read-modify-write operations on both sides (the feeder adds
// what it consumed, the position query adds 0), so each side's accesses to the
// ring before its update happen before the other side's after it.

struct AlsaOutput {
    snd_pcm_t* pcm = nullptr;
    uint32_t rate = 0;
    snd_pcm_uframes_t period_frames = 0;
    const unsigned char* ring = nullptr;
    uint32_t ring_bytes = 0;
    std::atomic<uint32_t> consumed_bytes{0};
    std::atomic<bool> stop_request{false};
    std::thread feeder;
};

namespace {

constexpr uint32_t periods_per_second = 100;  // 10 ms periods
constexpr uint32_t periods_in_buffer = 4;     // a device buffer of 40 ms

// ALSA prints its errors on standard error itself; the device reports its own.
void ignore_alsa_error(const char*, int, const char*, int, const char*, ...) {}

int configure(snd_pcm_t* pcm, uint32_t rate, snd_pcm_uframes_t* period_frames)
{
    snd_pcm_hw_params_t* hardware;
    snd_pcm_hw_params_alloca(&hardware);
    snd_pcm_uframes_t period = std::max<uint32_t>(rate / periods_per_second, 1);
    snd_pcm_uframes_t buffer = period * periods_in_buffer;
    int result;
    if ((result = snd_pcm_hw_params_any(pcm, hardware)) < 0 ||
        (result = snd_pcm_hw_params_set_access(pcm, hardware, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0 ||
        (result = snd_pcm_hw_params_set_format(pcm, hardware, SND_PCM_FORMAT_S16_LE)) < 0 ||
        (result = snd_pcm_hw_params_set_channels(pcm, hardware, 2)) < 0 ||
        (result = snd_pcm_hw_params_set_rate(pcm, hardware, rate, 0)) < 0 ||
        (result = snd_pcm_hw_params_set_period_size_near(pcm, hardware, &period, nullptr)) < 0 ||
        (result = snd_pcm_hw_params_set_buffer_size_near(pcm, hardware, &buffer)) < 0 ||
        (result = snd_pcm_hw_params(pcm, hardware)) < 0)
        return result;

    // Sound starts with a full buffer, so the first periods cannot run dry.
    snd_pcm_sw_params_t* software;
    snd_pcm_sw_params_alloca(&software);
    if ((result = snd_pcm_sw_params_current(pcm, software)) < 0 ||
        (result = snd_pcm_sw_params_set_start_threshold(pcm, software, buffer)) < 0 ||
        (result = snd_pcm_sw_params_set_avail_min(pcm, software, period)) < 0 ||
        (result = snd_pcm_sw_params(pcm, software)) < 0)
        return result;
    *period_frames = period;
    return 0;
}

// Real-time scheduling where the system grants it, above the render thread:
// the device holds only 40 ms, the ring 100 ms more. Threads started from here
// inherit it.
void ask_for_real_time()
{
    sched_param priority{};
    priority.sched_priority = sched_get_priority_min(SCHED_FIFO) + 2;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority);
}

void feed(AlsaOutput* output)
{
    ask_for_real_time();
    uint32_t offset = 0;
    while (!output->stop_request.load()) {
        const snd_pcm_uframes_t frames =
            std::min<snd_pcm_uframes_t>(output->period_frames, (output->ring_bytes - offset) / wave_frame_bytes);
        snd_pcm_sframes_t written = snd_pcm_writei(output->pcm, output->ring + offset, frames);
        if (written < 0) {
            // An underrun or a suspend: start again quietly.
            if (snd_pcm_recover(output->pcm, static_cast<int>(written), 1) == 0)
                continue;
            // A device that failed for good still keeps time, as the silent
            // clock would, so the render thread goes on.
            std::this_thread::sleep_for(std::chrono::microseconds(frames * 1000000 / output->rate));
            written = static_cast<snd_pcm_sframes_t>(frames);
        }
        const uint32_t bytes = static_cast<uint32_t>(written) * wave_frame_bytes;
        offset = (offset + bytes) % output->ring_bytes;
        output->consumed_bytes.fetch_add(bytes, std::memory_order_acq_rel);
    }
}

}  // namespace

AlsaOutput* alsa_output_open(uint32_t rate, std::string* reason)
{
    snd_lib_error_set_handler(ignore_alsa_error);
    snd_pcm_t* pcm = nullptr;
    snd_pcm_uframes_t period_frames = 0;
    int result = 0;
    // A sound server's client library starts its own thread to talk to the
    // server, which the feeder waits on: opened from a real-time thread, it
    // inherits that priority.
    std::thread([&] {
        ask_for_real_time();
        result = snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0);
        if (result >= 0 && (result = configure(pcm, rate, &period_frames)) < 0)
            snd_pcm_close(pcm);
    }).join();
    if (result < 0) {
        *reason = std::string("ALSA \"default\": ") + snd_strerror(result);
        return nullptr;
    }
    AlsaOutput* output = new AlsaOutput;
    output->pcm = pcm;
    output->rate = rate;
    output->period_frames = period_frames;
    return output;
}

void alsa_output_start(AlsaOutput* output, const unsigned char* ring, uint32_t ring_bytes)
{
    snd_pcm_prepare(output->pcm);
    output->ring = ring;
    output->ring_bytes = ring_bytes;
    output->consumed_bytes.store(0);
    output->stop_request.store(false);
    output->feeder = std::thread(feed, output);
}

uint32_t alsa_output_consumed(AlsaOutput* output)
{
    return output->consumed_bytes.fetch_add(0, std::memory_order_acq_rel);
}

void alsa_output_stop(AlsaOutput* output)
{
    if (!output->feeder.joinable())
        return;
    output->stop_request.store(true);
    output->feeder.join();
    snd_pcm_drop(output->pcm);
}

void alsa_output_close(AlsaOutput* output)
{
    if (!output)
        return;
    alsa_output_stop(output);
    snd_pcm_close(output->pcm);
    delete output;
}
