// Loudness over time, for comparing renders of one module by different
// players: they differ in level and in fine detail (interpolation, volume
// ramps), but where they play the same notes their loudness rises and falls
// together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The mono sum of an interleaved stereo render, kept as running sums of its
// squares so that the loudness of any stretch, at any frame, costs the same.
class LoudnessProfile {
public:
    explicit LoudnessProfile(std::span<const int16_t> stereo);

    std::size_t frames() const { return squares_.size() - 1; }

    // RMS of the mono sum over frames [start, start + count), silence outside
    // the render.
    double rms(int64_t start, std::size_t count) const;

    // The RMS of each of windows consecutive windows from start.
    std::vector<double> envelope(int64_t start, std::size_t windows, std::size_t window_frames) const;

private:
    std::vector<int64_t> squares_;  // squares_[i]: sum of the first i frames' squares
};

// Pearson correlation; 0 when either side does not vary.
double correlation(std::span<const double> a, std::span<const double> b);

struct LagMatch {
    int64_t lag = 0;  // frames the other render is behind the reference
    double correlation = 0;
};

// Where windows envelope windows of other from reference_start + lag match the
// reference's from reference_start best, for lags within +-max_lag frames.
LagMatch best_lag(const LoudnessProfile& reference, const LoudnessProfile& other, int64_t reference_start,
                  std::size_t windows, std::size_t window_frames, int64_t max_lag);
