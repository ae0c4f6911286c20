// Prints the mixing loops this processor gets, as bench/versus reports them.
#include <cstdio>

#include "mixer/mix_span.h"

int main()
{
    const char* name = "plain";
    switch (fastest_mix_loops()) {
    case MixLoops::plain:
        break;
    case MixLoops::simd128:
        name = "WebAssembly SIMD";
        break;
    case MixLoops::avx2:
        name = "AVX2";
        break;
    case MixLoops::avx512:
        name = "AVX-512";
        break;
    }
    std::printf("%s\n", name);
    return 0;
}
