#include "platform/threads.h"

#include <pthread.h>
#include <time.h>

#include <cerrno>
#include <new>

#include "platform/sound_processor.h"

struct Thread {
    pthread_t id;
    ThreadProcedure procedure;
};

namespace {

// At normal priority: the render thread sleeps nearly all the time, so the
// scheduler runs it as soon as it wakes, and under real-time scheduling every
// hand-over with a sound server's client thread woke a second processor,
// which on a virtual machine cost more than all the rest of its work.
void* run(void* argument)
{
    keep_on_sound_processor();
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
