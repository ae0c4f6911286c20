// Prints the mixing loops this processor gets, as bench/versus reports them.
#include <cstdio>

#include "mixer/mix_span.h"

int main()
{
    const char* names[] = {"plain", "AVX2", "AVX-512"};
    std::printf("%s\n", names[static_cast<int>(fastest_mix_loops())]);
    return 0;
}
