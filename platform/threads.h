// The render thread and the sleeps of render scheduling.
#pragma once

#include <cstdint>

// A thread started by thread_start; the system's own handle lies behind it.
struct Thread;

using ThreadProcedure = int (*)();

// Runs procedure on a new thread named `name`: on Windows at time-critical
// priority, on Linux as a sound thread (one processor, real-time scheduling
// where allowed). Null when no thread could be started.
Thread* thread_start(ThreadProcedure procedure, const char* name);
// Waits until the thread's procedure has returned, then releases the thread.
// Null is ignored.
void thread_join(Thread* thread);
// Sleeps at least the given number of milliseconds.
void sleep_ms(uint32_t milliseconds);
