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

// Lets another thread run for a moment: for a thread waiting on others'
// work, where waiting is short and a lock would cost more.
void worker_yield();
