// The sound threads on Linux: the render thread, which also hands the sound
// device its periods, and the thread a sound server's client library starts.
//
// They share one processor: they wake each other in turn several times a
// period, and on one processor each hand-over waits until the other thread
// sleeps, instead of waking a second, idle processor (dear on a virtual
// machine) to contend for the library's lock.
//
// They run under real-time scheduling where the system allows it: at normal
// priority, processors kept busy by other programs now and then hold a
// waking sound thread back for longer than the device buffer lasts, and the
// sound breaks off. They sleep nearly all the time, so the priority costs the
// other programs little.
#pragma once

// Keeps the calling thread on the sound processor (the one the first caller
// ran on) and asks for real-time scheduling; false when the system refuses it.
bool become_sound_thread();
