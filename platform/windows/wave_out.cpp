#include "platform/wave_out.h"

#include <windows.h>
#include <mmsystem.h>

// The device is the system's first wave-out device. The system keeps its own
// header record for the ring while it is prepared; the flags it sets there are
// copied back to the caller's header after every call, so that the caller
// sees them as it would on a device that wrote them in place.
struct WaveOut {
    HWAVEOUT handle;
    WAVEHDR header;
    WaveHeader* mirror;  // the caller's header for the system's one
};

namespace {

WaveOut device;

static_assert(header_done == WHDR_DONE && header_prepared == WHDR_PREPARED && header_begin_loop == WHDR_BEGINLOOP &&
              header_end_loop == WHDR_ENDLOOP && header_in_queue == WHDR_INQUEUE);

WaveStatus status_of(MMRESULT result)
{
    return static_cast<WaveStatus>(result);
}

void copy_flags_back()
{
    if (device.mirror)
        device.mirror->flags = device.header.dwFlags;
}

}  // namespace

WaveStatus wave_out_open(WaveOut** handle, const WaveFormat& format)
{
    WAVEFORMATEX stream{};
    stream.wFormatTag = format.format_tag;
    stream.nChannels = format.channels;
    stream.nSamplesPerSec = format.samples_per_second;
    stream.nAvgBytesPerSec = format.average_bytes_per_second;
    stream.nBlockAlign = format.block_align;
    stream.wBitsPerSample = format.bits_per_sample;
    *handle = &device;
    return status_of(waveOutOpen(&device.handle, 0, &stream, 0, 0, CALLBACK_NULL));
}

WaveStatus wave_out_prepare(WaveOut* handle, WaveHeader* header)
{
    if (!handle)
        return wave_invalid_handle;
    handle->mirror = header;
    handle->header = WAVEHDR{};
    handle->header.lpData = reinterpret_cast<LPSTR>(header->data);
    handle->header.dwBufferLength = header->buffer_length;
    handle->header.dwFlags = header->flags;
    handle->header.dwLoops = header->loops;
    const MMRESULT result = waveOutPrepareHeader(handle->handle, &handle->header, sizeof(WAVEHDR));
    copy_flags_back();
    return status_of(result);
}

WaveStatus wave_out_write(WaveOut* handle, WaveHeader*)
{
    if (!handle)
        return wave_invalid_handle;
    const MMRESULT result = waveOutWrite(handle->handle, &handle->header, sizeof(WAVEHDR));
    copy_flags_back();
    return status_of(result);
}

WaveStatus wave_out_position(WaveOut* handle, uint32_t* played_bytes)
{
    if (!handle)
        return wave_invalid_handle;
    MMTIME time{};
    time.wType = TIME_BYTES;
    const MMRESULT result = waveOutGetPosition(handle->handle, &time, sizeof(MMTIME));
    if (result == MMSYSERR_NOERROR && time.wType == TIME_BYTES)
        *played_bytes = time.u.cb;
    return status_of(result);
}

// The system's count is of what the device has played out already.
WaveStatus wave_out_heard_position(WaveOut* handle, uint32_t* heard_bytes)
{
    return wave_out_position(handle, heard_bytes);
}

// The system tells no one when the device has played on, so the render thread
// looks at the position again every 5 ms.
WaveStatus wave_out_wait(WaveOut* handle, uint32_t, uint32_t longest_ms)
{
    constexpr uint32_t poll_period_ms = 5;
    Sleep(longest_ms < poll_period_ms ? longest_ms : poll_period_ms);
    return handle ? wave_ok : wave_invalid_handle;
}

WaveStatus wave_out_pause(WaveOut* handle)
{
    if (!handle)
        return wave_invalid_handle;
    return status_of(waveOutPause(handle->handle));
}

WaveStatus wave_out_restart(WaveOut* handle)
{
    if (!handle)
        return wave_invalid_handle;
    return status_of(waveOutRestart(handle->handle));
}

WaveStatus wave_out_unprepare(WaveOut* handle, WaveHeader*)
{
    if (!handle)
        return wave_invalid_handle;
    const MMRESULT result = waveOutUnprepareHeader(handle->handle, &handle->header, sizeof(WAVEHDR));
    copy_flags_back();
    return status_of(result);
}

WaveStatus wave_out_reset(WaveOut* handle)
{
    if (!handle)
        return wave_invalid_handle;
    const MMRESULT result = waveOutReset(handle->handle);
    copy_flags_back();
    return status_of(result);
}

WaveStatus wave_out_close(WaveOut* handle)
{
    if (!handle)
        return wave_invalid_handle;
    return status_of(waveOutClose(handle->handle));
}
