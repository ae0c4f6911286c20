// Every way of mixing a stretch that this processor runs, to be compared one
// by one with the plain definition.
#pragma once

#include <vector>

#include "mixer/mix_span.h"

struct LoopChoice {
    const char* name;
    MixLoops loops;
    bool window;

    void select() const
    {
        mix_loops = loops;
        mix_with_window = window;
    }
};

inline std::vector<LoopChoice> loop_choices()
{
    std::vector<LoopChoice> choices = {{"plain", MixLoops::plain, false}};
    const MixLoops fastest = fastest_mix_loops();
    if (fastest >= MixLoops::avx2)
        choices.push_back({"avx2", MixLoops::avx2, false});
    if (fastest >= MixLoops::avx512) {
        choices.push_back({"avx512 window", MixLoops::avx512, true});
        choices.push_back({"avx512 per frame", MixLoops::avx512, false});
    }
    return choices;
}
