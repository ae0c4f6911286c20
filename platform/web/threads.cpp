// The browser side of threads: the page renders on the audio worklet's own
// thread, which calls the engine, so the engine starts none of its own.
#include "platform/threads.h"

Thread* thread_start(ThreadProcedure, const char*)
{
    return nullptr;
}

void thread_join(Thread*) {}

// Nothing waits in the page: the worklet asks for each block when it needs it.
void sleep_ms(uint32_t) {}
