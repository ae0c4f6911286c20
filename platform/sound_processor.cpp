/*
 * Pins the calling thread to the processor its first caller ran on; an unknown processor changes
 * nothing.
 */
#include "platform/sound_processor.h"

#include <pthread.h>
#include <sched.h>

void keep_on_sound_processor()
{
    static const int processor = sched_getcpu();
    if (processor < 0)
        return;
    cpu_set_t processors;
    CPU_ZERO(&processors);
    CPU_SET(processor, &processors);
    pthread_setaffinity_np(pthread_self(), sizeof processors, &processors);
}
