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
// ulperr_exp - 0.5 ulp of z). With |b log q| < 64, which every shortcut makes
// sure of, the error E is below
//   FMA build:   0.509 + 64 * 1.3 * 2^-15 = 0.51154 ulp,
//   plain build: 0.511 + 64 * 1.5 * 2^-15 = 0.51393 ulp,
// and z is a normal number (every shortcut keeps z within 2^-93 .. 2^93).
//
// Which build runs. On x86-64 glibc picks a build at load time from the processor's
// features as glibc sees them (sysdeps/x86_64/fpu/multiarch/ifunc-fma4.h): the FMA
// build with FMA and AVX2 (or an FMA4 build with FMA4), else the plain one. That is
// not always what the processor has: GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA
// makes glibc run the plain build on a processor with FMA, and a glibc built for
// newer processors alone has the FMA build only. So the build is told from pow
// itself (RunningPowBuild, pow_bound.cpp): at a few inputs the two builds round
// differently, and a pow that gives one build's answers at every one of them is
// taken for that build: another implementation would have to err just where and
// as that build errs, and one that rounds correctly gives neither build's answers
// (at half of the inputs the FMA build rounds correctly, at the other half the
// plain one). glibc's version is read at run time (a program calls the pow of the
// glibc it runs on, not of the one it was built with): before 2.28, or where pow
// gives neither build's answers (another pow, or the same code compiled otherwise),
// the bound is not known and no shortcut is taken (ShortcutFor, weight_power.h;
// the margins are then NoMargins, which accept nothing).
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
#include <span>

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

// No margin at all: nothing is accepted (for a pow the bound is not known for).
constexpr PowMargins NoMargins{{0, 0}, {0, 0}};

// The build of pow a process runs: one of glibc's two, or one the bound is not
// known for.
enum class PowBuild { Unknown, Fma, Plain };

// An input q, b where glibc's two builds of pow round differently, and what each
// returns.
struct PowAnswer {
    double q, b;
    double fma, plain;
};

// The inputs by which the builds are told apart.
std::span<const PowAnswer> PowAnswers();

// Which build pow is: the one whose answers it gives at every input of PowAnswers,
// provided glibcVersion (as gnu_get_libc_version gives it, "2.36") is 2.28 or
// later. Unknown for an older or unreadable version, or answers that are neither
// build's.
PowBuild IdentifyPow(double (*pow)(double, double), const char* glibcVersion);

// The build of the pow this process calls (std::pow), identified once, with the
// version of the glibc it runs on; Unknown where the C library is not glibc.
PowBuild RunningPowBuild();

const char* PowBuildName(PowBuild build);

using PowFunction = double (*)(double, double);

// The function by which the kernels ask pow for the weights no guard proved: pow's
// very doubles for every input, without the C library's errno handling around them
// where that can be left out (the engine never reads errno).
PowFunction WeightPow();

// The name of the function WeightPow gives: "__pow_finite" or "pow".
const char* WeightPowName();

// The margins that hold for a build of pow; NoMargins for Unknown.
PowMargins MarginsFor(PowBuild build);

// The margins that hold for the pow this process runs.
inline PowMargins ActivePowMargins() {
    return MarginsFor(RunningPowBuild());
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
