// Threads that share offline work with the one that starts them: ordinary
// threads at normal priority, unlike the render thread of real-time playback.
#pragma once

struct Worker;
using WorkerProcedure = void (*)(void* context);

// How many processors this program may run on: 1 where it starts no threads
// (the web engine, whose page has workers of its own).
int processor_count();

// Runs procedure(context) on a new thread; null where none could be started.
Worker* worker_start(WorkerProcedure procedure, void* context);

// Waits until the procedure has returned, then releases the thread. Null is
// ignored.
void worker_join(Worker* worker);

// A count of wake-ups between threads: post adds one, wait takes one,
// waiting while there is none.
struct Semaphore;

// Starts at 0; null where none could be made.
Semaphore* semaphore_create();
void semaphore_free(Semaphore* semaphore);
void semaphore_post(Semaphore* semaphore);
void semaphore_wait(Semaphore* semaphore);
