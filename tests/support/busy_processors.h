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
