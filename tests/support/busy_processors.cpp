/*
 * Forks child processes that each spin forever to keep a processor busy, and the destructor kills
 * and reaps them. stolen_milliseconds separately reads the summed steal time from the first line
 * of /proc/stat.
 */
#include "tests/support/busy_processors.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

BusyProcessors::BusyProcessors(long count)
{
    for (long i = 0; i < count; ++i) {
        const pid_t child = fork();
        if (child == 0) {
            // The kernel kills this child with SIGKILL when its parent dies, so a crashed test
            // leaves no spinner behind.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            volatile unsigned long spins = 0;
            for (;;)
                spins = spins + 1;
        }
        // A failed fork returns -1 and is simply not recorded.
        if (child > 0)
            children_.push_back(child);
    }
}

BusyProcessors::~BusyProcessors()
{
    for (const pid_t child : children_)
        kill(child, SIGKILL);
    for (const pid_t child : children_)
        waitpid(child, nullptr, 0);
}

long stolen_milliseconds()
{
    // "cpu  user nice system idle iowait irq softirq steal ...", in clock ticks.
    std::ifstream stat("/proc/stat");
    std::string name;
    long long value = 0;
    long long steal = 0;
    stat >> name;
    // The eighth number after the name is steal, so steal ends holding it; fewer numbers leave the
    // stream failed.
    for (int field = 1; field <= 8 && stat >> value; ++field)
        steal = value;
    if (!stat || name != "cpu")
        return 0;
    // Ticks to milliseconds, e.g. 250 ticks at 100 ticks a second give 2500 ms.
    return static_cast<long>(steal * 1000 / sysconf(_SC_CLK_TCK));
}
