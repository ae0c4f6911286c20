/*
 * Runs offline work on plain system threads and lets them wake each other through a counting
 * semaphore. Each Worker lives on the heap from start to join and carries the procedure and
 * context its thread calls. Join waits for the thread to end, then closes its handle and frees the
 * record.
 */
#include "platform/workers.h"

#include <windows.h>

#include <climits>
#include <new>

struct Worker {
    HANDLE handle;
    WorkerProcedure procedure;
    void* context;
};

namespace {

DWORD WINAPI run(void* argument)
{
    auto* worker = static_cast<Worker*>(argument);
    worker->procedure(worker->context);
    return 0;
}

}  // namespace

int processor_count()
{
    DWORD_PTR process_mask = 0;
    DWORD_PTR system_mask = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask))
        return 1;
    int count = 0;
    // Clearing the lowest set bit each pass counts the processors the affinity mask allows: a mask
    // of 0b1011 takes three passes.
    for (; process_mask != 0; process_mask &= process_mask - 1)
        ++count;
    return count > 0 ? count : 1;
}

Worker* worker_start(WorkerProcedure procedure, void* context)
{
    auto* worker = new (std::nothrow) Worker{nullptr, procedure, context};
    if (!worker)
        return nullptr;
    worker->handle = CreateThread(nullptr, 0, run, worker, 0, nullptr);
    if (!worker->handle) {
        delete worker;
        return nullptr;
    }
    return worker;
}

void worker_join(Worker* worker)
{
    if (!worker)
        return;
    WaitForSingleObject(worker->handle, INFINITE);
    CloseHandle(worker->handle);
    delete worker;
}

struct Semaphore {
    HANDLE handle;
};

Semaphore* semaphore_create()
{
    // The count starts at 0, so the first wait blocks until a post; LONG_MAX is its ceiling.
    auto* semaphore = new (std::nothrow) Semaphore{CreateSemaphoreW(nullptr, 0, LONG_MAX, nullptr)};
    if (semaphore && !semaphore->handle) {
        delete semaphore;
        return nullptr;
    }
    return semaphore;
}

void semaphore_free(Semaphore* semaphore)
{
    if (!semaphore)
        return;
    CloseHandle(semaphore->handle);
    delete semaphore;
}

void semaphore_post(Semaphore* semaphore)
{
    ReleaseSemaphore(semaphore->handle, 1, nullptr);
}

void semaphore_wait(Semaphore* semaphore)
{
    WaitForSingleObject(semaphore->handle, INFINITE);
}
