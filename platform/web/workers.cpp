// The browser side of workers: the engine starts no threads of its own, so
// its offline work runs on the thread that asks for it.
#include "platform/workers.h"

int processor_count()
{
    return 1;
}

Worker* worker_start(WorkerProcedure, void*)
{
    return nullptr;
}

void worker_join(Worker*) {}

// Nothing to wait for where no other thread runs.
Semaphore* semaphore_create()
{
    return nullptr;
}

void semaphore_free(Semaphore*) {}

void semaphore_post(Semaphore*) {}

void semaphore_wait(Semaphore*) {}
