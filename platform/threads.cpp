/*
 * thread_start heap-allocates a Thread record holding the procedure and passes it to the new
 * thread, which makes itself a sound thread before running the procedure; thread_join waits for
 * that thread and deletes the record.
 */
#include "platform/threads.h"

#include <pthread.h>
#include <time.h>

#include <cerrno>
#include <new>

#include "platform/sound_thread.h"

struct Thread {
    pthread_t id;
    ThreadProcedure procedure;
};

namespace {

// Whether the system granted real-time scheduling is told once, where the
// sound device is opened.
void* run(void* argument)
{
    become_sound_thread();
    // The procedure's int result is dropped.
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
    // nanosleep writes the time still left into left, so after a signal the sleep resumes with
    // what remained, not from the start.
    while (nanosleep(&left, &left) != 0 && errno == EINTR)
        ;
}
