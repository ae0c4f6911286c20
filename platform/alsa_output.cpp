#include "platform/alsa_output.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/sound_thread.h"
#include "platform/wave_out.h"

// What "consumed" means, and why the ring stays consistent.
//
// The PCM takes the ring one period at a time and a period counts as consumed
// once snd_pcm_writei has copied it. So the count never runs ahead of what has
// been read: every byte before it has left the ring for good and may be
// rewritten, and the block holding it is still to be read and is left alone by
// the render thread, which only rewrites the blocks wholly behind the count.
// The periods are handed over by the thread that waits for the device, in the
// player the render thread itself, so reading and rewriting the ring never
// overlap; a period is handed over only while the ring holds the next 100 ms
// or so, and is at most 30 ms of it. ALSA and the sound server hold what was
// consumed for up to three periods more before it is heard; that delays the
// sound but never the reading.
//
// Large periods let the threads sleep: each period wakes the waiting thread
// once, and the client thread of a sound server behind "default" about twice.
//
// ALSA's null PCM, a device without a sound card, keeps no time: it moves its
// hardware position along with every write, so it holds nothing of what it
// takes. Its fill never reaches the start threshold, and it always has room.
// It is started by hand once it has taken a buffer's worth, and from then on
// the steady clock paces it as if it played what it took.

using Clock = std::chrono::steady_clock;

struct AlsaOutput {
    snd_pcm_t* pcm = nullptr;
    uint32_t rate = 0;
    snd_pcm_uframes_t period_frames = 0;
    snd_pcm_uframes_t buffer_frames = 0;
    bool keeps_time = true;  // false: the steady clock paces the PCM
    Clock::time_point paced_end;  // when a paced PCM would have played what it took
    std::vector<pollfd> descriptors;
    // A period that runs over the ring's end, put together in one piece.
    std::vector<unsigned char> joined_period;
    const unsigned char* ring = nullptr;
    uint32_t ring_bytes = 0;
    uint32_t next_offset = 0;  // where in the ring the next period starts
    std::atomic<uint32_t> consumed_bytes{0};
    // What has been heard, as last worked out from ALSA's delay, which counts
    // what ALSA and a sound server behind it hold: the count in its low 32
    // bits, above them the steady clock's microseconds then (31 bits,
    // wrapping) and on top whether the sound stood still.
    std::atomic<uint64_t> heard_reading{0};

    // Pausing: asked for by any thread, carried out by the waiting one.
    std::atomic<bool> pause_wanted{false};
    int wake_descriptor = -1;  // an eventfd that ends the waiting thread's poll
    bool paused = false;
    bool can_pause = false;  // the PCM pauses itself; else it is dropped
    // The last buffer's worth of frames handed over, kept to hand them over
    // again after a drop; `history_end` is where the next frame goes.
    std::vector<unsigned char> history;
    uint32_t history_end = 0;
    uint32_t refeed_bytes = 0;  // what the drop took from the PCM unplayed
};

namespace {

constexpr uint32_t period_ms = 30;
// A device buffer of 90 ms: the fewest periods ALSA's plugin for a sound server
// accepts, and no more than may be lost when the device is reset.
constexpr uint32_t periods_in_buffer = 3;
constexpr uint32_t heard_time_mask = 0x7FFFFFFF;

// ALSA prints its errors on standard error itself; the device reports its own.
void ignore_alsa_error(const char*, int, const char*, int, const char*, ...) {}

int configure(snd_pcm_t* pcm, uint32_t rate, snd_pcm_uframes_t* period_frames, snd_pcm_uframes_t* buffer_frames)
{
    snd_pcm_hw_params_t* hardware;
    snd_pcm_hw_params_alloca(&hardware);
    snd_pcm_uframes_t period = std::max<uint32_t>(rate * period_ms / 1000, 1);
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
    // Writes never block: the waiting thread polls, and gives up in time.
    snd_pcm_sw_params_t* software;
    snd_pcm_sw_params_alloca(&software);
    if ((result = snd_pcm_sw_params_current(pcm, software)) < 0 ||
        (result = snd_pcm_sw_params_set_start_threshold(pcm, software, buffer)) < 0 ||
        (result = snd_pcm_sw_params_set_avail_min(pcm, software, period)) < 0 ||
        (result = snd_pcm_sw_params(pcm, software)) < 0 || (result = snd_pcm_nonblock(pcm, 1)) < 0)
        return result;
    *period_frames = period;
    *buffer_frames = buffer;
    return 0;
}

// The next period, `frames` long: in the ring itself, or joined from the
// ring's end and its start.
const unsigned char* next_period(AlsaOutput* output, uint32_t frames)
{
    const uint32_t offset = output->next_offset;
    const uint32_t bytes = frames * wave_frame_bytes;
    if (offset + bytes <= output->ring_bytes)
        return output->ring + offset;
    const uint32_t to_end = output->ring_bytes - offset;
    std::memcpy(output->joined_period.data(), output->ring + offset, to_end);
    std::memcpy(output->joined_period.data() + to_end, output->ring, bytes - to_end);
    return output->joined_period.data();
}

// Copies `bytes` from the circular buffer `from` (`from_bytes` long), starting
// at `offset`, to the end of the history.
void remember(AlsaOutput* output, const unsigned char* from, uint32_t offset, uint32_t from_bytes, uint32_t bytes)
{
    const auto history_bytes = static_cast<uint32_t>(output->history.size());
    for (uint32_t done = 0; done < bytes;) {
        const uint32_t piece = std::min({bytes - done, from_bytes - offset, history_bytes - output->history_end});
        std::memcpy(output->history.data() + output->history_end, from + offset, piece);
        done += piece;
        offset = (offset + piece) % from_bytes;
        output->history_end = (output->history_end + piece) % history_bytes;
    }
}

uint32_t clock_microseconds()
{
    const auto since = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch());
    return static_cast<uint32_t>(since.count()) & heard_time_mask;
}

// Takes a new reading of what has been heard: what was consumed less what the
// PCM reports it still holds (nothing, when it cannot tell).
void read_heard(AlsaOutput* output, bool standing_still)
{
    snd_pcm_sframes_t held = 0;
    if (snd_pcm_delay(output->pcm, &held) < 0 || held < 0)
        held = 0;
    const uint32_t consumed = output->consumed_bytes.load();
    const uint32_t held_bytes = std::min(static_cast<uint32_t>(held) * wave_frame_bytes, consumed);
    output->heard_reading.store(uint64_t{consumed - held_bytes} | uint64_t{clock_microseconds()} << 32 |
                                uint64_t{standing_still} << 63);
}

Clock::duration frames_time(const AlsaOutput* output, uint64_t frames)
{
    return std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(frames * 1000000000 / output->rate));
}

// When a paced PCM has room for the next period.
Clock::time_point paced_room(const AlsaOutput* output)
{
    return output->paced_end - frames_time(output, output->buffer_frames - output->period_frames);
}

// Hands the PCM the next period, or as much of it as it has room for. False
// once the PCM has failed for good.
bool hand_over_period(AlsaOutput* output)
{
    if (!output->keeps_time && Clock::now() < paced_room(output))
        return true;
    const auto frames = std::min<uint32_t>(output->period_frames, output->ring_bytes / wave_frame_bytes);
    const snd_pcm_sframes_t written = snd_pcm_writei(output->pcm, next_period(output, frames), frames);
    if (written == -EAGAIN)
        return true;
    // An underrun or a suspend: start again quietly.
    if (written < 0)
        return snd_pcm_recover(output->pcm, static_cast<int>(written), 1) == 0;
    // One that ran dry starts again from now.
    if (!output->keeps_time)
        output->paced_end = std::max(output->paced_end, Clock::now()) + frames_time(output, written);
    const uint32_t bytes = static_cast<uint32_t>(written) * wave_frame_bytes;
    remember(output, output->ring, output->next_offset, output->ring_bytes, bytes);
    output->next_offset = (output->next_offset + bytes) % output->ring_bytes;
    output->consumed_bytes.fetch_add(bytes);
    read_heard(output, false);
    return true;
}

// Sleeps until the deadline or a wake-up.
void sleep_until(AlsaOutput* output, Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() > 0)
        poll(&output->descriptors.back(), 1, static_cast<int>(left.count()));
}

// Sleeps until the PCM has room for a period or reports an error; false when
// the deadline came first.
bool wait_for_room(AlsaOutput* output, Clock::time_point deadline)
{
    if (!output->keeps_time) {
        sleep_until(output, std::min(paced_room(output), deadline));
        return Clock::now() < deadline;
    }
    // The last descriptor is the wake-up of a pause or restart.
    const auto descriptors = static_cast<unsigned>(output->descriptors.size() - 1);
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        const int ready = poll(output->descriptors.data(), descriptors + 1, static_cast<int>(left.count()));
        if (ready <= 0)
            continue;
        if (output->descriptors.back().revents)
            return true;
        unsigned short events = 0;
        if (snd_pcm_poll_descriptors_revents(output->pcm, output->descriptors.data(), descriptors, &events) < 0 ||
            (events & (POLLOUT | POLLERR)))
            return true;
    }
}

// Hands the PCM what a drop took from it, from the history, before the ring
// goes on.
void refeed(AlsaOutput* output)
{
    const auto history_bytes = static_cast<uint32_t>(output->history.size());
    uint32_t offset = (output->history_end + history_bytes - output->refeed_bytes) % history_bytes;
    while (output->refeed_bytes > 0) {
        const uint32_t bytes = std::min(output->refeed_bytes, history_bytes - offset);
        const snd_pcm_sframes_t written =
            snd_pcm_writei(output->pcm, output->history.data() + offset, bytes / wave_frame_bytes);
        if (written <= 0)
            break;
        const uint32_t taken = static_cast<uint32_t>(written) * wave_frame_bytes;
        offset = (offset + taken) % history_bytes;
        output->refeed_bytes -= taken;
    }
    output->refeed_bytes = 0;
}

// Carries out a pause or restart asked for since the last look.
void follow_pause_request(AlsaOutput* output)
{
    uint64_t count;
    [[maybe_unused]] ssize_t got = read(output->wake_descriptor, &count, sizeof count);
    const bool wanted = output->pause_wanted.load();
    if (wanted == output->paused)
        return;
    output->paused = wanted;
    if (wanted) {
        if (output->can_pause && snd_pcm_pause(output->pcm, 1) == 0) {
            output->refeed_bytes = 0;
            read_heard(output, true);
            return;
        }
        snd_pcm_sframes_t unplayed = 0;
        if (snd_pcm_delay(output->pcm, &unplayed) < 0 || unplayed < 0)
            unplayed = 0;
        output->refeed_bytes = std::min(static_cast<uint32_t>(unplayed) * wave_frame_bytes,
                                        static_cast<uint32_t>(output->history.size()));
        read_heard(output, true);
        snd_pcm_drop(output->pcm);
        return;
    }
    if (output->can_pause && output->refeed_bytes == 0 && snd_pcm_state(output->pcm) == SND_PCM_STATE_PAUSED) {
        snd_pcm_pause(output->pcm, 0);
        read_heard(output, false);
        return;
    }
    snd_pcm_prepare(output->pcm);
    refeed(output);
    read_heard(output, false);
}

}  // namespace

AlsaOutput* alsa_output_open(uint32_t rate, std::string* reason)
{
    snd_lib_error_set_handler(ignore_alsa_error);
    snd_pcm_t* pcm = nullptr;
    snd_pcm_uframes_t period_frames = 0;
    snd_pcm_uframes_t buffer_frames = 0;
    int result = 0;
    // A sound server's client library starts its own thread to talk to the
    // server, which the render thread waits on: opened from here, it inherits
    // the render thread's processor and scheduling.
    bool real_time = false;
    std::thread([&] {
        real_time = become_sound_thread();
        result = snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0);
        if (result >= 0 && (result = configure(pcm, rate, &period_frames, &buffer_frames)) < 0)
            snd_pcm_close(pcm);
    }).join();
    if (result < 0) {
        *reason = std::string("ALSA \"default\": ") + snd_strerror(result);
        return nullptr;
    }
    if (!real_time)
        std::fprintf(stderr,
                     "%s: the system allows no real-time scheduling, so the sound may break up while the "
                     "processors are busy\n",
                     program_invocation_short_name);
    AlsaOutput* output = new AlsaOutput;
    output->pcm = pcm;
    output->rate = rate;
    output->period_frames = period_frames;
    output->buffer_frames = buffer_frames;
    output->descriptors.resize(static_cast<std::size_t>(std::max(snd_pcm_poll_descriptors_count(pcm), 0)));
    snd_pcm_poll_descriptors(pcm, output->descriptors.data(), static_cast<unsigned>(output->descriptors.size()));
    output->wake_descriptor = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    output->descriptors.push_back({output->wake_descriptor, POLLIN, 0});
    output->joined_period.resize(period_frames * wave_frame_bytes);
    output->history.resize(period_frames * periods_in_buffer * wave_frame_bytes);
    snd_pcm_hw_params_t* hardware;
    snd_pcm_hw_params_alloca(&hardware);
    output->can_pause = snd_pcm_hw_params_current(pcm, hardware) == 0 && snd_pcm_hw_params_can_pause(hardware);
    return output;
}

void alsa_output_start(AlsaOutput* output, const unsigned char* ring, uint32_t ring_bytes)
{
    snd_pcm_prepare(output->pcm);
    output->ring = ring;
    output->ring_bytes = ring_bytes;
    output->next_offset = 0;
    output->consumed_bytes.store(0);
    output->pause_wanted.store(false);
    output->paused = false;
    output->refeed_bytes = 0;
    output->heard_reading.store(uint64_t{1} << 63);
    output->keeps_time = true;
    // The PCM starts by itself once it holds a buffer's worth, its start
    // threshold. It takes no more than that, nor more than the ring holds,
    // before the render thread has rendered more: one that has taken that much
    // and still waits is started by hand.
    const uint32_t fill_bytes = std::min(static_cast<uint32_t>(output->buffer_frames) * wave_frame_bytes, ring_bytes);
    while (snd_pcm_state(output->pcm) == SND_PCM_STATE_PREPARED && snd_pcm_avail_update(output->pcm) > 0 &&
           output->consumed_bytes.load() < fill_bytes && hand_over_period(output))
        ;
    if (snd_pcm_state(output->pcm) != SND_PCM_STATE_PREPARED || output->consumed_bytes.load() < fill_bytes)
        return;
    // Where the PCM still reports its whole buffer free, it holds nothing.
    output->keeps_time = snd_pcm_avail_update(output->pcm) < static_cast<snd_pcm_sframes_t>(output->buffer_frames);
    snd_pcm_start(output->pcm);
    output->paced_end = Clock::now() + frames_time(output, output->consumed_bytes.load() / wave_frame_bytes);
}

uint32_t alsa_output_consumed(AlsaOutput* output)
{
    return output->consumed_bytes.load();
}

uint32_t alsa_output_heard(AlsaOutput* output)
{
    const uint64_t reading = output->heard_reading.load();
    const auto heard = static_cast<uint32_t>(reading);
    if (reading >> 63)
        return heard;
    // Played on at the rate since the reading, but never past what was consumed.
    const uint32_t since_us = (clock_microseconds() - static_cast<uint32_t>(reading >> 32)) & heard_time_mask;
    const auto frames = static_cast<uint32_t>(uint64_t{since_us} * output->rate / 1000000);
    const uint32_t consumed = output->consumed_bytes.load();
    return heard + std::min(frames * wave_frame_bytes, consumed - heard);
}

bool alsa_output_wait(AlsaOutput* output, uint32_t consumed_bytes, uint32_t longest_ms)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(longest_ms);
    follow_pause_request(output);
    while (output->paused) {
        if (Clock::now() >= deadline)
            return true;
        sleep_until(output, deadline);
        follow_pause_request(output);
    }
    while (static_cast<int32_t>(output->consumed_bytes.load() - consumed_bytes) < 0) {
        if (output->pause_wanted.load() != output->paused)
            break;
        const bool room = wait_for_room(output, deadline);
        // Also when the time is up: a PCM that failed for good may never say
        // so, and the write tells.
        if (!hand_over_period(output))
            return false;
        if (!room)
            break;
    }
    return true;
}

void alsa_output_pause(AlsaOutput* output, bool pause)
{
    output->pause_wanted.store(pause);
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t written = write(output->wake_descriptor, &one, sizeof one);
}

void alsa_output_stop(AlsaOutput* output)
{
    snd_pcm_drop(output->pcm);
}

void alsa_output_close(AlsaOutput* output)
{
    if (!output)
        return;
    alsa_output_stop(output);
    snd_pcm_close(output->pcm);
    close(output->wake_descriptor);
    delete output;
}
