#include "replay/portable_math.h"

#include <cmath>
#include <iterator>

namespace {

// The first half cycle; the second is its negative.
constexpr int8_t auto_vibrato_half_cycle[128] = {
    0,  2,  3,  5,  6,  8,  9,  11, 12, 14, 16, 17, 19, 20, 22, 23, 24, 26, 27, 29, 30, 32,
    33, 34, 36, 37, 38, 39, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56,
    56, 57, 58, 59, 59, 60, 60, 61, 61, 62, 62, 62, 63, 63, 63, 64, 64, 64, 64, 64, 64, 64,
    64, 64, 64, 64, 63, 63, 63, 62, 62, 62, 61, 61, 60, 60, 59, 59, 58, 57, 56, 56, 55, 54,
    53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42, 41, 39, 38, 37, 36, 34, 33, 32, 30, 29,
    27, 26, 24, 23, 22, 20, 19, 17, 16, 14, 12, 11, 9,  8,  6,  5,  3,  2};

// Phases 0..31; the negative phases -32..-1 give the same magnitudes.
constexpr int16_t effect_half_cycle[32] = {0,   25,  50,  74,  98,  121, 142, 162, 181, 198, 213,
                                            226, 237, 245, 251, 255, 256, 255, 251, 245, 237, 226,
                                            213, 198, 181, 162, 142, 121, 98,  74,  50,  25};

// Double-double arithmetic: a value as the unevaluated sum hi + lo, |lo| at
// most half an ulp of hi, good to about 2^-104. Only additions and products
// of doubles, each rounded on its own (no fused multiply-add), so that it
// gives the same bits on every processor.
struct Double2 {
    double hi;
    double lo;
};

Double2 quick_two_sum(double a, double b)  // |a| >= |b|
{
    const double sum = a + b;
    return {sum, b - (sum - a)};
}

Double2 two_sum(double a, double b)
{
    const double sum = a + b;
    const double b_part = sum - a;
    return {sum, (a - (sum - b_part)) + (b - b_part)};
}

// Veltkamp's split and Dekker's product: a x b exactly, as hi + lo.
Double2 two_product(double a, double b)
{
    constexpr double splitter = 134217729.0;  // 2^27 + 1
    const auto split = [](double x) {
        const double t = splitter * x;
        const double high = t - (t - x);
        return Double2{high, x - high};
    };
    const Double2 as = split(a);
    const Double2 bs = split(b);
    const double product = a * b;
    return {product, ((as.hi * bs.hi - product) + as.hi * bs.lo + as.lo * bs.hi) + as.lo * bs.lo};
}

Double2 add(Double2 a, Double2 b)
{
    const Double2 sum = two_sum(a.hi, b.hi);
    return quick_two_sum(sum.hi, sum.lo + (a.lo + b.lo));
}

Double2 multiply(Double2 a, Double2 b)
{
    const Double2 product = two_product(a.hi, b.hi);
    return quick_two_sum(product.hi, product.lo + (a.hi * b.lo + a.lo * b.hi));
}

constexpr Double2 ln2 = {0x1.62e42fefa39efp-1, 0x1.abc9e3b39803fp-56};

// The series of e^t is taken for t = r ln 2 / 32, |t| < 0.022, and squared
// five times.
constexpr int halvings = 5;

// 1/n! for n = 0..14: e^t to within 2^-113 for |t| < 0.022.
constexpr Double2 inverse_factorials[15] = {
    {0x1.0000000000000p+0, 0},
    {0x1.0000000000000p+0, 0},
    {0x1.0000000000000p-1, 0},
    {0x1.5555555555555p-3, 0x1.5555555555555p-57},
    {0x1.5555555555555p-5, 0x1.5555555555555p-59},
    {0x1.1111111111111p-7, 0x1.1111111111111p-63},
    {0x1.6c16c16c16c17p-10, -0x1.f49f49f49f49fp-65},
    {0x1.a01a01a01a01ap-13, 0x1.a01a01a01a01ap-73},
    {0x1.a01a01a01a01ap-16, 0x1.a01a01a01a01ap-76},
    {0x1.71de3a556c734p-19, -0x1.c154f8ddc6c00p-73},
    {0x1.27e4fb7789f5cp-22, 0x1.cbbc05b4fa99ap-76},
    {0x1.ae64567f544e4p-26, -0x1.c062e06d1f209p-80},
    {0x1.1eed8eff8d898p-29, -0x1.2aec959e14c06p-83},
    {0x1.6124613a86d09p-33, 0x1.f28e0cc748ebep-87},
    {0x1.93974a8c07c9dp-37, 0x1.05d6f8a2efd1fp-92},
};

}  // namespace

int32_t auto_vibrato_sine(int32_t position)
{
    return position < 128 ? auto_vibrato_half_cycle[position] : -auto_vibrato_half_cycle[position - 128];
}

int32_t effect_sine(int32_t index)
{
    return effect_half_cycle[index % 32];
}

double exp2_fraction(double r)
{
    // 2^r = (e^(r ln 2 / 32))^32, worked out to about 2^-95, so that the one
    // rounding at the end is the correct one but where the value lies within
    // 2^-95 of a half ulp.
    const Double2 scaled = multiply(ln2, {r, 0});
    const Double2 t = {std::ldexp(scaled.hi, -halvings), std::ldexp(scaled.lo, -halvings)};
    constexpr int last = static_cast<int>(std::size(inverse_factorials)) - 1;
    Double2 power = inverse_factorials[last];
    for (int n = last - 1; n >= 0; --n)
        power = add(multiply(power, t), inverse_factorials[n]);
    for (int i = 0; i < halvings; ++i)
        power = multiply(power, power);
    return power.hi + power.lo;
}
