/*
 * Pins the caller to the processor recorded by the first call, then asks for SCHED_FIFO at
 * priority 4.
 */
#include "platform/sound_thread.h"

#include <pthread.h>
#include <sched.h>

namespace {

// Low among real-time priorities, below a sound server's own threads.
constexpr int sound_priority = 4;

}  // namespace

bool become_sound_thread()
{
    static const int processor = sched_getcpu();
    // An unknown processor (-1) skips the pinning but still asks for priority.
    if (processor >= 0) {
        cpu_set_t processors;
        CPU_ZERO(&processors);
        CPU_SET(processor, &processors);
        pthread_setaffinity_np(pthread_self(), sizeof processors, &processors);
    }
    sched_param parameters{};
    parameters.sched_priority = sound_priority;
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameters) == 0;
}
