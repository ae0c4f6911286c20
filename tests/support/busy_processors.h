// Processes that do nothing but keep a processor busy, for tests of what
// happens to the sound when the machine is loaded.
#pragma once

#include <sys/types.h>

#include <vector>

class BusyProcessors {
public:
    // Starts `count` spinning processes; they end with this object, or with
    // the test program should it die first.
    explicit BusyProcessors(long count);
    ~BusyProcessors();
    BusyProcessors(const BusyProcessors&) = delete;
    BusyProcessors& operator=(const BusyProcessors&) = delete;

private:
    std::vector<pid_t> children_;
};

// The time, in milliseconds, that the host of a virtual machine has run
// something else while this machine's processors had work (the steal time of
// /proc/stat), summed over the processors; 0 where the system does not tell.
// No scheduling inside the machine makes up for it.
long stolen_milliseconds();
