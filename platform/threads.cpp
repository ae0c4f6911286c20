#include "platform/threads.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <cerrno>
#include <new>

struct Thread {
    pthread_t id;
    ThreadProcedure procedure;
};

namespace {

void* run(void* argument)
{
    static_cast<Thread*>(argument)->procedure();
    return nullptr;
}

}  // namespace

Thread* thread_start(ThreadProcedure procedure, const char* name)
{
    auto* thread = new (std::nothrow) Thread{{}, procedure};
    if (!thread)
        return nullptr;
    if (pthread_create(&thread->id, nullptr, run, thread) != 0) {
        delete thread;
        return nullptr;
    }
    pthread_setname_np(thread->id, name);
    // Real-time scheduling where the system grants it, one step above the
    // lowest, which leaves a sound server's client thread above it: the thread
    // the render thread waits on must never wait for rendering.
    sched_param priority{};
    priority.sched_priority = sched_get_priority_min(SCHED_FIFO) + 1;
    pthread_setschedparam(thread->id, SCHED_FIFO, &priority);
    return thread;
}

void thread_join(Thread* thread)
{
    if (!thread)
        return;
    pthread_join(thread->id, nullptr);
    delete thread;
}

void sleep_ms(uint32_t milliseconds)
{
    timespec left{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000};
    while (nanosleep(&left, &left) != 0 && errno == EINTR)
        ;
}
