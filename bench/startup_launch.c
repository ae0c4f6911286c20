// Started by bench/startup for each run: notes the monotonic clock and the
// processor time the process has used so far (that of the shell's fork and of
// this program), then becomes the measured program with the probe preloaded,
// which counts from those two figures.
//   startup_launch PROBE COMMAND [ARGS...]
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 3) {
        fputs("usage: startup_launch PROBE COMMAND [ARGS...]\n", stderr);
        return 2;
    }
    setenv("LD_PRELOAD", argv[1], 1);
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    const long long cpu_ns = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000000LL +
                             (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1000LL;
    char text[32];
    snprintf(text, sizeof text, "%lld", cpu_ns);
    setenv("STARTUP_PROBE_CPU_NS", text, 1);
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    snprintf(text, sizeof text, "%lld", now.tv_sec * 1000000000LL + now.tv_nsec);
    setenv("STARTUP_PROBE_START_NS", text, 1);
    execvp(argv[2], argv + 2);
    perror(argv[2]);
    return 127;
}
