#include "tools/codecs/adpcm_encode.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "platform/adpcm_steps.h"

namespace {

constexpr std::size_t block_bytes = 256;
constexpr std::size_t ms_block_samples = 2 + 2 * (block_bytes - ms_adpcm::header_bytes);
constexpr std::size_t ima_block_samples = 1 + 2 * (block_bytes - ima_adpcm::header_bytes);

// Starting deltas tried for each block: roughly geometric, from the smallest
// the decoder allows to well above what loud material needs.
constexpr int ms_start_deltas[] = {16,   20,   24,   32,   40,   48,   64,   80,   96,   128,
                                   160,  192,  256,  320,  384,  512,  640,  768,  1024, 1280,
                                   1536, 2048, 2560, 3072, 4096, 5120, 6144, 8192, 12288};

using Error = int64_t;
constexpr Error no_bound = std::numeric_limits<Error>::max();

Error squared(int difference)
{
    return Error{difference} * difference;
}

// Of centre and its neighbours within low..high, the value whose decoded
// sample lies nearest target.
template <typename Decode>
int nearest_of_three(int target, int centre, int low, int high, Decode decode)
{
    int best = centre;
    int best_distance = std::abs(target - decode(centre));
    for (int candidate : {centre - 1, centre + 1}) {
        if (candidate < low || candidate > high)
            continue;
        const int distance = std::abs(target - decode(candidate));
        if (distance < best_distance) {
            best = candidate;
            best_distance = distance;
        }
    }
    return best;
}

// The Microsoft ADPCM code nearest to target: the rounded quotient, or a
// neighbour where the clamp to 16 bits moves the result.
int nearest_ms_code(int target, int prediction, int delta)
{
    const int error = target - prediction;
    const int rounded = std::clamp((error >= 0 ? error + delta / 2 : error - delta / 2) / delta, -8, 7);
    const int code = nearest_of_three(target, rounded, -8, 7, [&](int value) {
        return ms_adpcm::sample_for(prediction, delta, value & 15);
    });
    return code & 15;
}

// Runs a block from its header state; writes the codes when codes is not
// null. Gives up once the error reaches bound.
Error run_ms_block(const int16_t* x, std::size_t n, int pair, int start_delta, Error bound, uint8_t* codes)
{
    const int c1 = ms_adpcm::coefficients[pair][0];
    const int c2 = ms_adpcm::coefficients[pair][1];
    ms_adpcm::State state{x[1], x[0], start_delta};
    Error error = 0;
    for (std::size_t i = 2; i < n && error < bound; ++i) {
        const int code = nearest_ms_code(x[i], ms_adpcm::predict(state, c1, c2), state.delta);
        error += squared(x[i] - ms_adpcm::step(state, c1, c2, code));
        if (codes)
            codes[(i - 2) / 2] |= static_cast<uint8_t>(i % 2 == 0 ? code << 4 : code);
    }
    return error;
}

void put_u16(std::vector<uint8_t>& out, int value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void encode_ms_block(const int16_t* x, std::size_t n, std::vector<uint8_t>& out)
{
    int best_pair = 0;
    int best_delta = ms_adpcm::min_delta;
    if (n > 2) {
        Error best = no_bound;
        for (int pair = 0; pair < ms_adpcm::coefficient_pairs; ++pair)
            for (int delta : ms_start_deltas) {
                const Error error = run_ms_block(x, n, pair, delta, best, nullptr);
                if (error < best) {
                    best = error;
                    best_pair = pair;
                    best_delta = delta;
                }
            }
    }
    out.push_back(static_cast<uint8_t>(best_pair));
    put_u16(out, best_delta);
    put_u16(out, n > 1 ? x[1] : x[0]);
    put_u16(out, x[0]);
    if (n <= 2)
        return;
    const std::size_t start = out.size();
    out.resize(start + (n - 1) / 2);
    run_ms_block(x, n, best_pair, best_delta, no_bound, out.data() + start);
}

// The IMA code nearest to target. The usual successive subtraction finds the
// largest magnitude whose parts stay within the difference; the decoder adds
// an eighth of the step on top, so the magnitude below or above may decode
// closer.
int nearest_ima_code(int target, const ima_adpcm::State& state)
{
    const int step = ima_adpcm::steps[state.index];
    const int sign = target < state.sample ? 8 : 0;
    int rest = std::abs(target - state.sample);
    int found = 0;
    for (int bit = 4, part = step; bit != 0; bit >>= 1, part >>= 1)
        if (rest >= part) {
            found |= bit;
            rest -= part;
        }
    return sign | nearest_of_three(target, found, 0, 7, [&](int magnitude) {
               return ima_adpcm::sample_for(state.sample, step, sign | magnitude);
           });
}

Error run_ima_block(const int16_t* x, std::size_t n, int start_index, Error bound, uint8_t* codes)
{
    ima_adpcm::State state{x[0], start_index};
    Error error = 0;
    for (std::size_t i = 1; i < n && error < bound; ++i) {
        const int code = nearest_ima_code(x[i], state);
        error += squared(x[i] - ima_adpcm::step(state, code));
        if (codes)
            codes[(i - 1) / 2] |= static_cast<uint8_t>(i % 2 == 1 ? code : code << 4);
    }
    return error;
}

void encode_ima_block(const int16_t* x, std::size_t n, std::vector<uint8_t>& out)
{
    int best_index = 0;
    Error best = no_bound;
    for (int index = 0; index <= ima_adpcm::max_index && n > 1; ++index) {
        const Error error = run_ima_block(x, n, index, best, nullptr);
        if (error < best) {
            best = error;
            best_index = index;
        }
    }
    put_u16(out, x[0]);
    out.push_back(static_cast<uint8_t>(best_index));
    out.push_back(0);
    const std::size_t start = out.size();
    out.resize(start + n / 2);
    run_ima_block(x, n, best_index, no_bound, out.data() + start);
}

template <std::size_t block_samples, void (*encode_block)(const int16_t*, std::size_t, std::vector<uint8_t>&)>
std::vector<uint8_t> encode_blocks(const int16_t* samples, std::size_t count)
{
    std::vector<uint8_t> out;
    out.reserve((count / block_samples + 1) * block_bytes);
    for (std::size_t done = 0; done < count; done += block_samples)
        encode_block(samples + done, std::min(block_samples, count - done), out);
    return out;
}

}  // namespace

std::vector<uint8_t> ms_adpcm_encode(const int16_t* samples, std::size_t count)
{
    return encode_blocks<ms_block_samples, encode_ms_block>(samples, count);
}

std::vector<uint8_t> ima_adpcm_encode(const int16_t* samples, std::size_t count)
{
    return encode_blocks<ima_block_samples, encode_ima_block>(samples, count);
}
