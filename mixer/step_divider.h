// Division by a voice's step, in units of 2^-24 sample, which stays the same
// for all the segments of a run: a multiplication by its reciprocal, within
// one of the quotient, then made exact, costs less than a division.
#pragma once

#include <cstdint>

struct StepDivider {
    uint64_t step_24;
    double inverse;

    explicit StepDivider(uint64_t step)
        : step_24(static_cast<uint32_t>(step >> 8)), inverse(step_24 ? 1.0 / static_cast<double>(step_24) : 0.0)
    {
    }

    // distance / step_24 rounded up, for step_24 above 0 and distance above
    // step_24 and below 2^48: there the estimate is within 2^48 x 2^-52 of
    // the quotient before its truncation.
    uint64_t frames_for(uint64_t distance) const
    {
        const double estimate = static_cast<double>(static_cast<int64_t>(distance)) * inverse;
        auto quotient = static_cast<uint64_t>(static_cast<int64_t>(estimate));
        uint64_t covered = quotient * step_24;
        if (covered > distance) {
            --quotient;
            covered -= step_24;
        } else if (distance - covered >= step_24) {
            ++quotient;
            covered += step_24;
        }
        return quotient + (covered != distance ? 1 : 0);
    }
};
