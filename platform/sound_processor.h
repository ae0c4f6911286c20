// The one processor the sound threads share on Linux: the render thread, which
// also hands the sound device its periods, and the thread a sound server's
// client library starts. They wake each other in turn several times a period;
// on one processor each hand-over waits until the other thread sleeps, instead
// of waking a second, idle processor (dear on a virtual machine) to contend
// for the library's lock.
#pragma once

// Keeps the calling thread on that processor: the one its first caller ran on.
void keep_on_sound_processor();
