// The browser side of the sound device: there is none. The page's audio
// worklet asks the engine for blocks itself (offline_render_block), so the
// output layer's device calls find nothing open and do nothing.
#include "platform/wave_out.h"

WaveStatus wave_out_open(WaveOut** handle, const WaveFormat&)
{
    *handle = nullptr;
    return wave_no_device;
}

WaveStatus wave_out_prepare(WaveOut*, WaveHeader*)
{
    return wave_invalid_handle;
}

WaveStatus wave_out_write(WaveOut*, WaveHeader*)
{
    return wave_invalid_handle;
}

WaveStatus wave_out_position(WaveOut*, uint32_t*)
{
    return wave_invalid_handle;
}

WaveStatus wave_out_wait(WaveOut*, uint32_t, uint32_t)
{
    return wave_invalid_handle;
}

WaveStatus wave_out_pause(WaveOut*)
{
    return wave_invalid_handle;
}

WaveStatus wave_out_restart(WaveOut*)
{
    return wave_invalid_handle;
}

WaveStatus wave_out_unprepare(WaveOut*, WaveHeader*)
{
    return wave_invalid_handle;
}

WaveStatus wave_out_reset(WaveOut*)
{
    return wave_invalid_handle;
}

WaveStatus wave_out_close(WaveOut*)
{
    return wave_no_device;
}
