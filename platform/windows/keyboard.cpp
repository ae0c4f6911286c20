#include "platform/keyboard.h"

#include <windows.h>

namespace {

// Often enough that a key press of a few tens of milliseconds is seen.
constexpr DWORD poll_period_ms = 5;
constexpr SHORT key_down = static_cast<SHORT>(0x8000);

}  // namespace

// The key's state is asked of the system, whichever window has the focus.
void wait_for_escape()
{
    while (!(GetAsyncKeyState(VK_ESCAPE) & key_down))
        Sleep(poll_period_ms);
}
