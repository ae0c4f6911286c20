#include "platform/wave_out.h"

#include "platform/alsa_output.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

using Clock = std::chrono::steady_clock;

// The one device. A handle is valid while it names this record and the record
// is open, so a stale or never-opened handle fails without effect.
struct WaveOut {
    bool open = false;
    bool opened_silently = false;  // no sound device: the close says so
    uint32_t rate = 0;
    AlsaOutput* alsa = nullptr;  // null: the silent clock
    WaveHeader* playing = nullptr;
    // The silent clock: when it started, moved on by the time it stood paused.
    // The pause comes from another thread than the one that waits on it.
    std::atomic<Clock::rep> clock_start{0};
    std::atomic<bool> clock_paused{false};
    std::atomic<uint64_t> clock_paused_frames{0};  // where the pause holds it
};

namespace {

WaveOut device;

bool valid(const WaveOut* handle)
{
    return handle == &device && device.open;
}

bool plays_format(const WaveFormat& format)
{
    return format.format_tag == WAVE_FORMAT_PCM && format.channels == 2 && format.bits_per_sample == 16 &&
           format.block_align == wave_frame_bytes && format.samples_per_second > 0 &&
           format.average_bytes_per_second == format.samples_per_second * wave_frame_bytes;
}

// Frames the silent clock has played: the real time since the write, at the
// device's rate.
constexpr uint64_t per_second = 1000000000;

uint64_t clock_frames()
{
    if (device.clock_paused.load())
        return device.clock_paused_frames.load();
    const Clock::time_point start{Clock::duration{device.clock_start.load()}};
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start);
    const uint64_t nanoseconds = static_cast<uint64_t>(elapsed.count());
    return nanoseconds / per_second * device.rate + nanoseconds % per_second * device.rate / per_second;
}

// Starts the silent clock as if it had played `frames` already.
void start_clock_at(uint64_t frames)
{
    const auto start = Clock::now() - std::chrono::nanoseconds(frames * per_second / device.rate);
    device.clock_start.store(start.time_since_epoch().count());
    device.clock_paused.store(false);
}

// How long the silent clock takes from now until it has played `played_bytes`;
// zero once it has. Rounded up, so that the clock counts the last frame by
// the end of a sleep that long.
Clock::duration clock_time_until(uint32_t played_bytes)
{
    const auto now_bytes = static_cast<uint32_t>(clock_frames() * wave_frame_bytes);
    const auto ahead = static_cast<int32_t>(played_bytes - now_bytes);
    if (ahead <= 0)
        return Clock::duration::zero();
    const uint64_t frames = (static_cast<uint64_t>(ahead) + wave_frame_bytes - 1) / wave_frame_bytes;
    return std::chrono::nanoseconds((frames * per_second + device.rate - 1) / device.rate);
}

// ALSA failed for good while playing: the silent clock goes on from the count
// it had reached, so that the render thread goes on.
void fall_back_to_clock()
{
    const uint64_t frames = alsa_output_consumed(device.alsa) / wave_frame_bytes;
    alsa_output_close(device.alsa);
    device.alsa = nullptr;
    start_clock_at(frames);
}

void stop_playing()
{
    if (!device.playing)
        return;
    if (device.alsa)
        alsa_output_stop(device.alsa);
    device.playing->flags = (device.playing->flags & ~header_in_queue) | header_done;
    device.playing = nullptr;
}

}  // namespace

WaveStatus wave_out_open(WaveOut** handle, const WaveFormat& format)
{
    if (device.open)
        return wave_already_open;
    if (!plays_format(format))
        return wave_invalid_parameter;
    std::string reason;
    device.alsa = alsa_output_open(format.samples_per_second, &reason);
    if (!device.alsa)
        std::fprintf(stderr, "%s: no audio device could be opened (%s); playing silently\n",
                     program_invocation_short_name, reason.c_str());
    device.opened_silently = !device.alsa;
    device.rate = format.samples_per_second;
    device.playing = nullptr;
    device.open = true;
    *handle = &device;
    return wave_ok;
}

WaveStatus wave_out_prepare(WaveOut* handle, WaveHeader* header)
{
    if (!valid(handle))
        return wave_invalid_handle;
    if (!header || !header->data || header->buffer_length == 0)
        return wave_invalid_parameter;
    header->flags |= header_prepared;
    return wave_ok;
}

WaveStatus wave_out_write(WaveOut* handle, WaveHeader* header)
{
    if (!valid(handle))
        return wave_invalid_handle;
    if (!header)
        return wave_invalid_parameter;
    if (!(header->flags & header_prepared))
        return wave_unprepared;
    if (device.playing)
        return wave_still_playing;
    const uint32_t looped = header_begin_loop | header_end_loop;
    if ((header->flags & looped) != looped || header->buffer_length % wave_frame_bytes != 0)
        return wave_invalid_parameter;
    header->flags = (header->flags & ~header_done) | header_in_queue;
    device.playing = header;
    if (device.alsa)
        alsa_output_start(device.alsa, header->data, header->buffer_length);
    else
        start_clock_at(0);
    return wave_ok;
}

WaveStatus wave_out_position(WaveOut* handle, uint32_t* played_bytes)
{
    if (!valid(handle))
        return wave_invalid_handle;
    if (!played_bytes)
        return wave_invalid_parameter;
    if (!device.playing)
        *played_bytes = 0;
    else if (device.alsa)
        *played_bytes = alsa_output_consumed(device.alsa);
    else
        *played_bytes = static_cast<uint32_t>(clock_frames() * wave_frame_bytes);
    return wave_ok;
}

WaveStatus wave_out_heard_position(WaveOut* handle, uint32_t* heard_bytes)
{
    if (valid(handle) && heard_bytes && device.playing && device.alsa) {
        *heard_bytes = alsa_output_heard(device.alsa);
        return wave_ok;
    }
    return wave_out_position(handle, heard_bytes);
}

WaveStatus wave_out_wait(WaveOut* handle, uint32_t played_bytes, uint32_t longest_ms)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(longest_ms);
    if (!valid(handle) || !device.playing || (!device.alsa && device.clock_paused.load())) {
        std::this_thread::sleep_until(deadline);
        return valid(handle) ? wave_ok : wave_invalid_handle;
    }
    if (device.alsa && !alsa_output_wait(device.alsa, played_bytes, longest_ms))
        fall_back_to_clock();
    if (!device.alsa)
        std::this_thread::sleep_until(std::min(deadline, Clock::now() + clock_time_until(played_bytes)));
    return wave_ok;
}

WaveStatus wave_out_pause(WaveOut* handle)
{
    if (!valid(handle))
        return wave_invalid_handle;
    if (!device.playing)
        return wave_ok;
    if (device.alsa) {
        alsa_output_pause(device.alsa, true);
    } else if (!device.clock_paused.load()) {
        device.clock_paused_frames.store(clock_frames());
        device.clock_paused.store(true);
    }
    return wave_ok;
}

WaveStatus wave_out_restart(WaveOut* handle)
{
    if (!valid(handle))
        return wave_invalid_handle;
    if (!device.playing)
        return wave_ok;
    if (device.alsa)
        alsa_output_pause(device.alsa, false);
    else if (device.clock_paused.load())
        start_clock_at(device.clock_paused_frames.load());
    return wave_ok;
}

WaveStatus wave_out_unprepare(WaveOut* handle, WaveHeader* header)
{
    if (!valid(handle))
        return wave_invalid_handle;
    if (!header)
        return wave_invalid_parameter;
    if (header->flags & header_in_queue)
        return wave_still_playing;
    header->flags &= ~header_prepared;
    return wave_ok;
}

WaveStatus wave_out_reset(WaveOut* handle)
{
    if (!valid(handle))
        return wave_invalid_handle;
    stop_playing();
    return wave_ok;
}

WaveStatus wave_out_close(WaveOut* handle)
{
    if (!valid(handle))
        return wave_invalid_handle;
    stop_playing();
    alsa_output_close(device.alsa);
    device.alsa = nullptr;
    device.open = false;
    return device.opened_silently ? wave_no_device : wave_ok;
}
