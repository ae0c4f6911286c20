#include "platform/threads.h"

#include <windows.h>

struct Thread {
    HANDLE handle;
    ThreadProcedure procedure;
};

namespace {

DWORD WINAPI run(void* argument)
{
    return static_cast<DWORD>(static_cast<Thread*>(argument)->procedure());
}

}  // namespace

// Windows has no thread names before Windows 10 and no priority for a sound
// device's own thread to stay below: the render thread runs time-critical.
Thread* thread_start(ThreadProcedure procedure, const char*)
{
    auto* thread = static_cast<Thread*>(HeapAlloc(GetProcessHeap(), 0, sizeof(Thread)));
    if (!thread)
        return nullptr;
    thread->procedure = procedure;
    thread->handle = CreateThread(nullptr, 0, run, thread, 0, nullptr);
    if (!thread->handle) {
        HeapFree(GetProcessHeap(), 0, thread);
        return nullptr;
    }
    SetThreadPriority(thread->handle, THREAD_PRIORITY_TIME_CRITICAL);
    return thread;
}

void thread_join(Thread* thread)
{
    if (!thread)
        return;
    WaitForSingleObject(thread->handle, INFINITE);
    CloseHandle(thread->handle);
    HeapFree(GetProcessHeap(), 0, thread);
}

void sleep_ms(uint32_t milliseconds)
{
    Sleep(milliseconds);
}
