// Preloaded by bench/startup_launch into the program it measures. It notes,
// in milliseconds since the exec (STARTUP_PROBE_START_NS on the monotonic
// clock, STARTUP_PROBE_CPU_NS of processor time, both read right before it),
// the wall and processor time at three moments: the first block handed to ALSA
// (snd_pcm_writei), the last flush of standard output (the player's banner
// flushes each row, and nothing else writes there) and the exit, when it also
// writes the peak resident memory. It writes one line to STARTUP_PROBE_OUT:
//   first_block_ms first_block_cpu_ms banner_ms banner_cpu_ms exit_ms exit_cpu_ms max_rss_kb
// with - for a moment that never came.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>

struct Moment {
    int seen;
    double wall_ms, cpu_ms;
};

static long long start_ns, start_cpu_ns;
static struct Moment first_block, banner;

static void note(struct Moment* moment)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    const long long cpu_ns = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000000LL +
                             (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1000LL;
    moment->wall_ms = (now.tv_sec * 1000000000LL + now.tv_nsec - start_ns) / 1e6;
    moment->cpu_ms = (cpu_ns - start_cpu_ns) / 1e6;
    moment->seen = 1;
}

__attribute__((constructor)) static void read_start(void)
{
    const char* start = getenv("STARTUP_PROBE_START_NS");
    const char* cpu = getenv("STARTUP_PROBE_CPU_NS");
    start_ns = start ? strtoll(start, NULL, 10) : 0;
    start_cpu_ns = cpu ? strtoll(cpu, NULL, 10) : 0;
}

// The ALSA types are left opaque: only the call is of interest.
long snd_pcm_writei(void* pcm, const void* buffer, unsigned long frames)
{
    static long (*real)(void*, const void*, unsigned long);
    if (!real)
        real = (long (*)(void*, const void*, unsigned long))dlsym(RTLD_NEXT, "snd_pcm_writei");
    // Only the feeder thread writes, so no lock is needed.
    if (!first_block.seen)
        note(&first_block);
    return real(pcm, buffer, frames);
}

int fflush(FILE* stream)
{
    static int (*real)(FILE*);
    if (!real)
        real = (int (*)(FILE*))dlsym(RTLD_NEXT, "fflush");
    const int result = real(stream);
    if (stream == stdout)
        note(&banner);
    return result;
}

static long max_rss_kb(void)
{
    FILE* status = fopen("/proc/self/status", "r");
    char line[256];
    long kb = -1;
    while (status && fgets(line, sizeof line, status))
        if (strncmp(line, "VmHWM:", 6) == 0)
            kb = strtol(line + 6, NULL, 10);
    if (status)
        fclose(status);
    return kb;
}

static void put(FILE* out, const struct Moment* moment)
{
    if (moment->seen)
        fprintf(out, "%.3f %.3f ", moment->wall_ms, moment->cpu_ms);
    else
        fputs("- - ", out);
}

__attribute__((destructor)) static void report(void)
{
    struct Moment exit_moment = {0};
    note(&exit_moment);
    const char* path = getenv("STARTUP_PROBE_OUT");
    FILE* out = path ? fopen(path, "w") : NULL;
    if (!out)
        return;
    put(out, &first_block);
    put(out, &banner);
    put(out, &exit_moment);
    fprintf(out, "%ld\n", max_rss_kb());
    fclose(out);
}
