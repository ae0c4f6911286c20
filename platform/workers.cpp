/*
 * The POSIX side of workers: pthreads run the offline work and an unnamed semaphore, shared by the
 * process's threads only, carries wake-ups between them. A Worker is allocated before its thread
 * starts and freed only after pthread_join, so the thread can read it for its whole run.
 */
#include "platform/workers.h"

#include <pthread.h>
#include <sched.h>
#include <semaphore.h>

#include <cerrno>
#include <new>

struct Worker {
    pthread_t id;
    WorkerProcedure procedure;
    void* context;
};

namespace {

void* run(void* argument)
{
    auto* worker = static_cast<Worker*>(argument);
    worker->procedure(worker->context);
    return nullptr;
}

}  // namespace

int processor_count()
{
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return 1;
    // Counts the processors in the calling thread's affinity set, falling back to 1 when it cannot
    // be read or is empty.
    const int count = CPU_COUNT(&allowed);
    return count > 0 ? count : 1;
}

Worker* worker_start(WorkerProcedure procedure, void* context)
{
    auto* worker = new (std::nothrow) Worker{{}, procedure, context};
    if (!worker)
        return nullptr;
    if (pthread_create(&worker->id, nullptr, run, worker) != 0) {
        delete worker;
        return nullptr;
    }
    return worker;
}

void worker_join(Worker* worker)
{
    if (!worker)
        return;
    pthread_join(worker->id, nullptr);
    delete worker;
}

struct Semaphore {
    sem_t count;
};

Semaphore* semaphore_create()
{
    auto* semaphore = new (std::nothrow) Semaphore;
    if (semaphore && sem_init(&semaphore->count, 0, 0) != 0) {
        delete semaphore;
        return nullptr;
    }
    return semaphore;
}

void semaphore_free(Semaphore* semaphore)
{
    if (!semaphore)
        return;
    sem_destroy(&semaphore->count);
    delete semaphore;
}

void semaphore_post(Semaphore* semaphore)
{
    sem_post(&semaphore->count);
}

void semaphore_wait(Semaphore* semaphore)
{
    // A wait cut short by a signal is retried, so the call returns only after taking a count or on
    // some other error.
    while (sem_wait(&semaphore->count) != 0 && errno == EINTR)
        ;
}
