// What one 4-bit code does to the state of each ADPCM decoder. The decoders
// and the encoders share these steps, so that an encoder tracks exactly the
// state its decoder will be in.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>

namespace ms_adpcm {

inline constexpr uint32_t header_bytes = 7;
inline constexpr int min_delta = 16;
// Random data can grow delta without end; no encoder comes near this bound,
// which keeps every product within 32 bits.
inline constexpr int max_delta = INT_MAX / 768;
inline constexpr int adaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                       768, 614, 512, 409, 307, 230, 230, 230};
// The standard coefficient pairs of the two-tap prediction. A stream carries
// its pairs in its format; the encoder uses these, and song images give the
// decoder these.
inline constexpr int coefficient_pairs = 7;
inline constexpr int coefficients[coefficient_pairs][2] = {{256, 0}, {512, -256}, {0, 0},   {192, 64},
                                                           {240, 0}, {460, -208}, {392, -232}};

struct State {
    int sample1;  // the newest sample
    int sample2;  // the one before it
    int delta;
};

inline int predict(const State& state, int coefficient1, int coefficient2)
{
    return (state.sample1 * coefficient1 + state.sample2 * coefficient2) >> 8;
}

// The sample that code gives after the prediction, before the state moves on.
inline int sample_for(int prediction, int delta, int code)
{
    return std::clamp(prediction + (code >= 8 ? code - 16 : code) * delta, -32768, 32767);
}

// Decodes one code and moves the state on; returns the new sample.
inline int step(State& state, int coefficient1, int coefficient2, int code)
{
    const int sample = sample_for(predict(state, coefficient1, coefficient2), state.delta, code);
    state.delta = std::clamp((adaptation[code] * state.delta) >> 8, min_delta, max_delta);
    state.sample2 = state.sample1;
    state.sample1 = sample;
    return sample;
}

}  // namespace ms_adpcm

namespace ima_adpcm {

inline constexpr uint32_t header_bytes = 4;
inline constexpr int max_index = 88;

inline constexpr int steps[max_index + 1] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

inline constexpr int index_moves[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

struct State {
    int sample;
    int index;
};

// The sample that code gives from the current one with the given step.
inline int sample_for(int sample, int step, int code)
{
    int difference = step >> 3;
    if (code & 4)
        difference += step;
    if (code & 2)
        difference += step >> 1;
    if (code & 1)
        difference += step >> 2;
    return (code & 8) ? std::max(sample - difference, -32768) : std::min(sample + difference, 32767);
}

// Decodes one code and moves the state on; returns the new sample.
inline int step(State& state, int code)
{
    state.sample = sample_for(state.sample, steps[state.index], code);
    state.index = std::clamp(state.index + index_moves[code & 7], 0, max_index);
    return state.sample;
}

}  // namespace ima_adpcm
