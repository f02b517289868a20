#pragma once
// When a double computed another way is certainly the double that the C library's
// pow(q, b) returns. Every weight shortcut of the warp rests on this one argument.
//
// The bound. glibc's pow (the implementation since 2.28, sysdeps/ieee754/dbl-64/
// e_pow.c) documents its worst-case error as
//   ulperr_exp + |b log q| * relerr_log * 2^53   ulp of the exact result z = q^b,
// where ulperr_exp is 0.509 ulp and relerr_log 1.3 * 2^-68 in the build compiled
// with FMA, and 0.511 ulp and 1.5 * 2^-68 in the plain build; 0.5 ulp of
// ulperr_exp is the one final rounding to nearest (the value before it is within
// ulperr_exp - 0.5 ulp of z). On x86-64 glibc picks the FMA build at load time
// when the processor has FMA and AVX2 (sysdeps/x86_64/fpu/multiarch/ifunc-fma4.h);
// PowRunsFmaBuild asks the same question. With |b log q| < 64, which every
// shortcut makes sure of, the error E is below
//   FMA build:   0.509 + 64 * 1.3 * 2^-15 = 0.51154 ulp,
//   plain build: 0.511 + 64 * 1.5 * 2^-15 = 0.51393 ulp,
// and z is a normal number (every shortcut keeps z within 2^-93 .. 2^93).
//
// The margin. Let c be a positive normal double, u its ulp (2^(e - 52) for
// 2^e <= c < 2^(e + 1)), and |z - c| < m * u.
//  - c is not a power of two: every other double lies at least u from c, so at
//    least (1 - m) * u from z, and z is in c's binade (it is less than u from c
//    and c's neighbours are not powers of two beyond it). With m <= 1 - E no other
//    double is within E ulp of z: pow returns c. Hence m = 0.488 (FMA build) and
//    m = 0.48 (plain build).
//  - c = 2^e: below c the doubles are u/2 apart. If z < c, its ulp is u/2 and
//    c - u/2 is at least u/2 - m * u from z: m <= (1 - E) / 2 gives 0.244 and 0.24.
//    If z >= c, the value before the final rounding is within (E - 0.5) * u of z,
//    so above c - u/4, and below c + u/2: it rounds to c.
// A shortcut computes c and an estimate of z - c whose own error is far below the
// room these margins leave (0.00002 ulp in the worst case), and accepts c only when
// the estimate is smaller than the margin. Everywhere else it calls pow.
//
// Bases near 1. Where |b log q| < 24 the same bound gives E below
//   FMA build:   0.509 + 24 * 1.3 * 2^-15 = 0.50996 ulp,
//   plain build: 0.511 + 24 * 1.5 * 2^-15 = 0.51210 ulp,
// and the same argument the wider margins 0.49 and 0.245 (FMA build), 0.4878 and
// 0.2439 (plain build). Each hundredth of an ulp of margin spares pow for two in a
// thousand weights.

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

// How close, in ulps of the candidate, the exact power must be.
struct PowMargin {
    double inner;         // the candidate is not a power of two
    double atPowerOfTwo;  // the candidate is a power of two
};

// The margins for |b log q| < 64, and the wider ones for |b log q| < 24.
struct PowMargins {
    PowMargin any;
    PowMargin nearOne;
};

constexpr PowMargins FmaBuildMargins{{0.488, 0.244}, {0.49, 0.245}};
constexpr PowMargins PlainBuildMargins{{0.48, 0.24}, {0.4878, 0.2439}};

// True when the C library's pow carries the bound above (glibc 2.28 or later).
bool PowBoundKnown();

// True when glibc runs its FMA build of pow on this processor.
bool PowRunsFmaBuild();

// The margins that hold for the pow this process runs.
inline PowMargins ActivePowMargins() {
    return PowRunsFmaBuild() ? FmaBuildMargins : PlainBuildMargins;
}

// The margin around c, in absolute terms (c positive and normal).
inline double MarginAround(double c, PowMargin m) {
    const double binade =
        std::bit_cast<double>(std::bit_cast<std::uint64_t>(c) & 0x7FF0000000000000ull);  // 2^e
    return binade * (c == binade ? m.atPowerOfTwo : m.inner) * 0x1p-52;
}

// Whether pow returns c, given err, an estimate of z - c as described above; c must
// be positive and normal.
inline bool RoundsTo(double c, double err, PowMargin m) {
    return std::fabs(err) < MarginAround(c, m);
}

// RoundsTo(c, num / den, m) for den > 0 without dividing: |num| < margin * den. The
// product's rounding (relative 2^-52) is far inside the room the margins leave.
inline bool RoundsToQuotient(double c, double num, double den, PowMargin m) {
    return std::fabs(num) < MarginAround(c, m) * den;
}

// lo < q < hi, false for NaN.
inline bool Within(double q, double lo, double hi) {
    return (q > lo) & (q < hi);
}

// c where exact is true, else a NaN with every bit set: the mark that asks for pow.
inline double AcceptIf(bool exact, double c) {
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(c) |
                                 ~(0 - static_cast<std::uint64_t>(exact)));
}

// What a guard needs to know about the run.
struct GuardArgs {
    PowMargin margin;
    double b;
    // For the guard of any exponent: the bases it may take, and its own error in
    // ulps, by which it narrows the margin.
    double low, high;
    double slack;
    // The wider margin, which serves where every base lies within nearLow ..
    // nearHigh (|b ln q| < 24 there).
    PowMargin nearMargin;
    double nearLow, nearHigh;
    // Bounds on every base the guard will be given, where they are known (a pair's
    // bases over the work area, PairGuard in row_kernels.cpp): a build may then
    // leave out its range test where the bounds lie inside the guard's range. NaN:
    // not known.
    double baseLow = std::numeric_limits<double>::quiet_NaN();
    double baseHigh = std::numeric_limits<double>::quiet_NaN();
};
