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

// t * t when that is certainly pow(t, 2); otherwise a NaN that asks for pow. The
// error term is only ever compared, never added to a result.
template <bool HasFma>
inline double SquareOrMark(double t) {
    constexpr double safeLow = 0x1p-40;
    constexpr double safeHigh = 0x1p+40;
    const double hi = t * t;
    const double err = HasFma ? std::fma(t, t, -hi) : SquareErrorSplit(t, hi);
    const double binade = std::bit_cast<double>(std::bit_cast<std::uint64_t>(hi) &
                                                0x7FF0000000000000ull);  // 2^exponent
    const double ulp = binade * 0x1p-52;
    const double margin = hi == binade ? 0.24 * ulp : 0.48 * ulp;
    const bool safe = (t > safeLow) & (t < safeHigh) & (std::fabs(err) < margin);
    return safe ? hi : std::numeric_limits<double>::quiet_NaN();
}

// True when this processor runs the FMA variant.
bool SquareWithFma();

// Replaces each mark left by SquareOrMark with pow(t[x], b).
void ResolveMarkedSquares(const double* t, double b, int width, double* w);

// w[x] = pow(t[x], b) for b == 2, through the shortcut where it holds.
void SquareRow(const double* t, double b, int width, double* w);
