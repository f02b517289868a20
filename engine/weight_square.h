#pragma once
// pow(t, 2) without calling pow where the product t * t is provably the same double.
//
// glibc's pow (the implementation since 2.28) documents its error as at most
//   ulperr_exp + |y log x| * relerr_log * 2^53 ulp,
// with ulperr_exp = 0.511 ulp (0.5 of it the final rounding) and relerr_log =
// 1.5 * 2^-68. For y = 2 and 2^-40 < t < 2^40, |y log t| < 55.5, so the result lies
// within 0.5135 ulp of the exact t^2.
//
// The exact square is hi + err, with hi = t * t (the correctly rounded square) and
// err computed exactly (by an FMA, or by Dekker's product without one). Any double
// other than hi lies at least 1 ulp - |err| from t^2 (ulp/2 - |err| just below a
// power of two, where ulps halve). With |err| < 0.48 ulp (0.24 ulp when hi is a
// power of two) that distance exceeds 0.5135 ulp of the result, so pow can only
// return hi. Everywhere else pow itself is called.

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

// True when b is exactly 2 and the C library's pow carries the error bound above.
bool SquareShortcutApplies(double b);

// t^2 - t * t, exactly, without an FMA (Veltkamp's split and Dekker's product).
inline double SquareErrorSplit(double t, double hi) {
    const double c = 134217729.0 * t;  // 2^27 + 1
    const double th = c - (c - t);
    const double tl = t - th;
    return tl * tl - (((hi - th * th) - th * tl) - th * tl);
}

// Whether t * t is certainly pow(t, 2). The error term is only ever compared, never
// added to a result.
template <bool HasFma>
inline bool SquareIsExact(double t, double hi) {
    constexpr double safeLow = 0x1p-40;
    constexpr double safeHigh = 0x1p+40;
    const double err = HasFma ? std::fma(t, t, -hi) : SquareErrorSplit(t, hi);
    const double binade = std::bit_cast<double>(std::bit_cast<std::uint64_t>(hi) &
                                                0x7FF0000000000000ull);  // 2^exponent
    const double margin = binade * (hi == binade ? 0.24 * 0x1p-52 : 0.48 * 0x1p-52);
    return (t > safeLow) & (t < safeHigh) & (std::fabs(err) < margin);
}

// All bits set (a NaN, which asks for pow) when exact is false, else 0.
inline double MarkUnless(bool exact) {
    return std::bit_cast<double>(~(0 - static_cast<std::uint64_t>(exact)));
}

// x where keep is true, else +0.
inline double KeepIf(bool keep, double x) {
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(x) &
                                 (0 - static_cast<std::uint64_t>(keep)));
}

// True when this processor runs the FMA variant.
bool SquareWithFma();

// Bit i set when w[i] is a NaN, for n <= 64 values.
std::uint64_t MarkBits(const double* w, int n);

// Calls visit(x) for each x whose w[x] is a NaN, in increasing order. Marks are rare
// and scattered, so they are gathered 64 at a time instead of testing each with a
// branch that would mispredict at every mark.
template <class Visit>
inline void ForEachMark(const double* w, int width, Visit visit) {
    for (int base = 0; base < width; base += 64) {
        std::uint64_t marks = MarkBits(w + base, width - base < 64 ? width - base : 64);
        while (marks != 0) {
            visit(base + std::countr_zero(marks));
            marks &= marks - 1;
        }
    }
}
