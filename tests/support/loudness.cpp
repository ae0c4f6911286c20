/*
 * Turns an interleaved stereo render into prefix sums of squared mono samples, so any window's RMS
 * takes two lookups. Envelopes are sequences of such windows. correlation compares two envelopes,
 * and best_lag slides one envelope against another to find the offset of highest correlation.
 */
#include "tests/support/loudness.h"

#include <algorithm>
#include <cmath>

LoudnessProfile::LoudnessProfile(std::span<const int16_t> stereo)
{
    squares_.reserve(stereo.size() / 2 + 1);
    // The leading 0 makes squares_[b] - squares_[a] the sum of frames [a, b) even when a is 0.
    squares_.push_back(0);
    for (std::size_t i = 0; i + 1 < stereo.size(); i += 2) {
        // Left plus right in 64 bits: the sum reaches ±65536 and its square about 4.3e9. A
        // trailing odd sample is dropped.
        const int64_t mono = int64_t(stereo[i]) + stereo[i + 1];
        squares_.push_back(squares_.back() + mono * mono);
    }
}

double LoudnessProfile::rms(int64_t start, std::size_t count) const
{
    const auto clamp = [&](int64_t frame) { return std::clamp<int64_t>(frame, 0, int64_t(frames())); };
    // Clamping both ends to [0, frames] counts frames outside the render as silence. E.g. with 100
    // frames, start -10 and count 20, the sum covers frames 0 to 9 and is still divided by 20.
    const int64_t sum = squares_[clamp(start + int64_t(count))] - squares_[clamp(start)];
    return std::sqrt(double(sum) / double(count));
}

std::vector<double> LoudnessProfile::envelope(int64_t start, std::size_t windows, std::size_t window_frames) const
{
    std::vector<double> values(windows);
    for (std::size_t i = 0; i < windows; ++i)
        values[i] = rms(start + int64_t(i * window_frames), window_frames);
    return values;
}

double correlation(std::span<const double> a, std::span<const double> b)
{
    // Only the first n values of each side are compared.
    const std::size_t n = std::min(a.size(), b.size());
    if (n == 0)
        return 0;
    double mean_a = 0, mean_b = 0;
    for (std::size_t i = 0; i < n; ++i) {
        mean_a += a[i];
        mean_b += b[i];
    }
    mean_a /= double(n);
    mean_b /= double(n);
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        ab += (a[i] - mean_a) * (b[i] - mean_b);
        aa += (a[i] - mean_a) * (a[i] - mean_a);
        bb += (b[i] - mean_b) * (b[i] - mean_b);
    }
    // A side with zero variance would divide by zero, so it gives 0.
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

LagMatch best_lag(const LoudnessProfile& reference, const LoudnessProfile& other, int64_t reference_start,
                  std::size_t windows, std::size_t window_frames, int64_t max_lag)
{
    const std::vector<double> wanted = reference.envelope(reference_start, windows, window_frames);
    // A correlation of -2 is below any value correlation returns, so the first lag tried,
    // -max_lag, always replaces it.
    LagMatch best{0, -2};
    for (int64_t lag = -max_lag; lag <= max_lag; ++lag) {
        // The other envelope is recomputed for each of the 2 * max_lag + 1 lags.
        const double r = correlation(wanted, other.envelope(reference_start + lag, windows, window_frames));
        // Ties go to the smaller lag, so that a constant stretch gives 0.
        if (r > best.correlation || (r == best.correlation && std::abs(lag) < std::abs(best.lag)))
            best = {lag, r};
    }
    return best;
}
