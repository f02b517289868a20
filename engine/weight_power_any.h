#pragma once
// A guard for any finite exponent b: q^b as exp(b ln q), both in double-double
// arithmetic, accepted under pow_bound.h's rule with room left for this
// computation's own error. Needs a true FMA.
//
// ln q. q = 2^k m with 1 <= m < 2; i = the top five bits of m's fraction, and invc
// from the table below, a multiple of 2^-6 near 1 / m, for which |m invc - 1| <
// 0.021 on the whole interval (checked when the table was made). Then
//   r = fma(m, invc, -1) is exact (m invc is a multiple of 2^-58 and |r| < 2^-5,
//   so r fits in 53 bits), and
//   ln q = k ln2 + ln(1 / invc) + log1p(r),
//   log1p(r) = r - r^2 / 2 + r^3 P(r),  P(r) = 1/3 - r/4 + ... + r^8/11.
// ln2 and ln(1 / invc) are each split into a head that is a multiple of 2^-42
// and a tail, so that k ln2Hi + logHi is exact (a multiple of 2^-42 below 2^11,
// |k| < 2^11). r - r^2 / 2 is rounded once (an FMA) to t, and its rounding error
// found by a second FMA from r - t (exact, as t lies within 2 % of r) to within
// 2^-106 |r|; t is added to k ln2Hi + logHi by an exact FastTwoSum, which holds because that sum is
// 0 or has an exponent at least that of r - r^2 / 2 (checked for every i and |k| <= 1080 when the
// table was made; for i = 31 logHi is ln2Hi itself, so that k = -1 gives 0 rather than a near
// cancellation). One two-sum with the small parts, summed in doubles and FMAs, ends it.
// Errors: r^3 P(r) is below 2^-18.3 and is computed (Horner's rule with FMA) to
// within 24 rounding units, 2^-66.7;
// the series is cut after r^11 (below 2^-70.4); the rounding of the small parts, the
// tables (to 2^-97) and ln2's split add below 2^-85. So |error of ln q| < 2^-66,
// and b ln q = yh + yl carries at most |b| 2^-66 + 2^-98.
//
// exp(y). n = round(y 32 / ln2) (|n| < 2^13 for |y| < 64), j = n mod 32, and
// r = y - n ln2/32, formed from a 40-bit head of ln2/32 (n times it, and y.hi less
// that, are exact) and a tail (y.lo less n times it, one FMA), then renormalised into r.hi + r.lo
// with |r.lo| <= 2^-53 |r.hi|; |r| < 0.0109. exp(y) = 2^((n - j)/32) 2^(j/32) exp(r), with 2^(j/32)
// from the table as a double-double T and exp(r) = 1 + r + r^2/2 + r^3 Q(r), Q up to r^7/7! (cut
// error below 2^-67.4). The product T (1 + r + ...) rounds T.hi (1 + r.hi) once and finds that
// rounding's error by a second FMA (to 2^-105), and adds the rest in doubles: the roundings of r^2,
// of 1/2 + r Q and of their product (2^-65.4 together), the dropped r.hi r.lo and T.lo times the
// small parts (2^-66 each), the roundings of the small sum and of T.hi times it (2^-66 each), the
// rest below 2^-70: less than 2^-63 in all, relative to the result (which lies in 1 .. 2.03 before
// the exact scaling by 2^((n - j)/32)).
//
// The candidate c is that value rounded, and c's distance from it is known exactly.
// Together the estimate of z - c is off by less than E |z|, E = |b| 2^-66 + 2^-63 +
// 2^-97. Let u be c's ulp, so c < 2^53 u, and accept where the estimate is below
// (m - s) u, m the margin. Then |z - c| (1 - E) < (m - s) u + E 2^53 u, which is below
// m u (1 - E) when the slack s is at least E 2^53 + m E: the guard takes
// s = |b| 2^-13 + 2^-10 + 2^-30. q is kept within 2^-K .. 2^K with K |b| ln2 < 64 (and K at
// most 1000), which holds |b ln q| below 64 and z well inside the normal range.

#include <bit>
#include <cmath>
#include <cstdint>

#include "pow_bound.h"

// ln(1 / invc) for invc = round(64 / (1 + (i + 0.5) / 32)) / 64, i = 0 .. 31, as
// a head rounded to a multiple of 2^-42 and the rest rounded to a double;
// generated with 90-digit decimal arithmetic.
struct LogEntry {
    double invc, logHi, logLo;
};
inline constexpr LogEntry LogTable[32] = {
    {0x1.f800000000000p-1, 0x1.0205658930000p-6, 0x1.611d27c8e8417p-44},
    {0x1.e800000000000p-1, 0x1.894aa149f8000p-5, 0x1.9a19a8be97661p-44},
    {0x1.d800000000000p-1, 0x1.4d3115d208000p-4, -0x1.53a2582f4e1efp-48},
    {0x1.d000000000000p-1, 0x1.9335e5d594000p-4, 0x1.3115c3abd47dap-45},
    {0x1.c000000000000p-1, 0x1.1178e8227e000p-3, 0x1.1ef78ce2d07f2p-45},
    {0x1.b800000000000p-1, 0x1.365fcb015a000p-3, -0x1.fd3a0afb9691bp-44},
    {0x1.a800000000000p-1, 0x1.823c16551a000p-3, 0x1.e0ddb9a631e83p-46},
    {0x1.a000000000000p-1, 0x1.a93ed3c8ae000p-3, -0x1.8724350562169p-45},
    {0x1.9800000000000p-1, 0x1.d1037f2656000p-3, -0x1.84a7e75b6f6e4p-47},
    {0x1.8800000000000p-1, 0x1.1178e8227e000p-2, 0x1.1ef78ce2d07f2p-44},
    {0x1.8000000000000p-1, 0x1.269621134e000p-2, -0x1.1b61f10522625p-44},
    {0x1.7800000000000p-1, 0x1.3c25277333000p-2, 0x1.83b54b606bd5cp-46},
    {0x1.7000000000000p-1, 0x1.522ae0738a000p-2, 0x1.ebe708164c759p-45},
    {0x1.6800000000000p-1, 0x1.68ac83e9c7000p-2, -0x1.7af966c548a30p-44},
    {0x1.6000000000000p-1, 0x1.7fafa3bd81000p-2, 0x1.46fb79bf6d4cbp-44},
    {0x1.5800000000000p-1, 0x1.973a343135000p-2, 0x1.ab73b16bf4984p-44},
    {0x1.5000000000000p-1, 0x1.af5295248d000p-2, -0x1.17cc552774458p-45},
    {0x1.4800000000000p-1, 0x1.c7ff9c7455000p-2, 0x1.324911f56db29p-44},
    {0x1.4800000000000p-1, 0x1.c7ff9c7455000p-2, 0x1.324911f56db29p-44},
    {0x1.4000000000000p-1, 0x1.e148a1a272000p-2, 0x1.b36537e3375b2p-44},
    {0x1.3800000000000p-1, 0x1.fb358af7a5000p-2, -0x1.def40b87d36d9p-44},
    {0x1.3000000000000p-1, 0x1.0ae76e2d05800p-1, -0x1.82de51de06076p-44},
    {0x1.3000000000000p-1, 0x1.0ae76e2d05800p-1, -0x1.82de51de06076p-44},
    {0x1.2800000000000p-1, 0x1.188ee40f24000p-1, -0x1.accec41d52e6cp-44},
    {0x1.2000000000000p-1, 0x1.269621134d800p-1, 0x1.c93c1df5bb3b6p-44},
    {0x1.2000000000000p-1, 0x1.269621134d800p-1, 0x1.c93c1df5bb3b6p-44},
    {0x1.1800000000000p-1, 0x1.35028ad9d9000p-1, -0x1.bd1f01ab60655p-44},
    {0x1.1000000000000p-1, 0x1.43d9ff2f92000p-1, 0x1.e267b0b7efae1p-44},
    {0x1.1000000000000p-1, 0x1.43d9ff2f92000p-1, 0x1.e267b0b7efae1p-44},
    {0x1.0800000000000p-1, 0x1.5322e26867800p-1, 0x1.5ccc45d257531p-47},
    {0x1.0800000000000p-1, 0x1.5322e26867800p-1, 0x1.5ccc45d257531p-47},
    {0x1.0000000000000p-1, 0x1.62e42fefa3800p-1, 0x1.ef35793c76730p-45},
};

// 2^(j / 32), j = 0 .. 31, as double-doubles; generated the same way.
struct ExpEntry {
    double hi, lo;
};
inline constexpr ExpEntry ExpTable[32] = {
    {0x1.0000000000000p+0, 0x0.0p+0},
    {0x1.059b0d3158574p+0, 0x1.d73e2a475b465p-55},
    {0x1.0b5586cf9890fp+0, 0x1.8a62e4adc610bp-54},
    {0x1.11301d0125b51p+0, -0x1.6c51039449b3ap-54},
    {0x1.172b83c7d517bp+0, -0x1.19041b9d78a76p-55},
    {0x1.1d4873168b9aap+0, 0x1.e016e00a2643cp-54},
    {0x1.2387a6e756238p+0, 0x1.9b07eb6c70573p-54},
    {0x1.29e9df51fdee1p+0, 0x1.612e8afad1255p-55},
    {0x1.306fe0a31b715p+0, 0x1.6f46ad23182e4p-55},
    {0x1.371a7373aa9cbp+0, -0x1.63aeabf42eae2p-54},
    {0x1.3dea64c123422p+0, 0x1.ada0911f09ebcp-55},
    {0x1.44e086061892dp+0, 0x1.89b7a04ef80d0p-59},
    {0x1.4bfdad5362a27p+0, 0x1.d4397afec42e2p-56},
    {0x1.5342b569d4f82p+0, -0x1.07abe1db13cadp-55},
    {0x1.5ab07dd485429p+0, 0x1.6324c054647adp-54},
    {0x1.6247eb03a5585p+0, -0x1.383c17e40b497p-54},
    {0x1.6a09e667f3bcdp+0, -0x1.bdd3413b26456p-54},
    {0x1.71f75e8ec5f74p+0, -0x1.16e4786887a99p-55},
    {0x1.7a11473eb0187p+0, -0x1.41577ee04992fp-55},
    {0x1.82589994cce13p+0, -0x1.d4c1dd41532d8p-54},
    {0x1.8ace5422aa0dbp+0, 0x1.6e9f156864b27p-54},
    {0x1.93737b0cdc5e5p+0, -0x1.75fc781b57ebcp-57},
    {0x1.9c49182a3f090p+0, 0x1.c7c46b071f2bep-56},
    {0x1.a5503b23e255dp+0, -0x1.d2f6edb8d41e1p-54},
    {0x1.ae89f995ad3adp+0, 0x1.7a1cd345dcc81p-54},
    {0x1.b7f76f2fb5e47p+0, -0x1.5584f7e54ac3bp-56},
    {0x1.c199bdd85529cp+0, 0x1.11065895048ddp-55},
    {0x1.cb720dcef9069p+0, 0x1.503cbd1e949dbp-56},
    {0x1.d5818dcfba487p+0, 0x1.2ed02d75b3707p-55},
    {0x1.dfc97337b9b5fp+0, -0x1.1a5cd4f184b5cp-54},
    {0x1.ea4afa2a490dap+0, -0x1.e9c23179c2893p-54},
    {0x1.f50765b6e4540p+0, 0x1.9d3e12dd8a18bp-54},
};

// The arguments for exponent b under pow's margin m, with the bases and the slack
// that the guard of any exponent needs.
GuardArgs MakeGuardArgs(double b, PowMargins m);

// s + e = a + b exactly, when a = 0 or a's exponent is at least b's.
inline void FastTwoSum(double a, double b, double& s, double& e) {
    s = a + b;
    e = b - (s - a);
}

// s + e = a + b exactly.
inline void TwoSum(double a, double b, double& s, double& e) {
    s = a + b;
    const double bv = s - a;
    e = (a - (s - bv)) + (b - bv);
}

// ln q = return value + lo, for positive normal q, with the error above.
inline double LogTwoPart(double q, double& lo) {
    constexpr double ln2Hi = 0x1.62e42fefa3800p-1, ln2Lo = 0x1.ef35793c76730p-45;
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(q);
    const LogEntry& t = LogTable[(bits >> 47) & 31];
    const double m = std::bit_cast<double>((bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
    const double k = std::bit_cast<double>((bits >> 52) | 0x4330000000000000ull) - (0x1p52 + 1023);
    const double r = std::fma(m, t.invc, -1.0);
    const double h = -0.5 * r;
    const double t1 = std::fma(h, r, r);       // r - r^2 / 2, rounded once
    const double e1 = std::fma(h, r, r - t1);  // and that rounding's error
    const double r2 = r * r;
    // 1/3 - r/4 + r^2/5 - ... + r^8/11, by Horner's rule with FMA.
    double p = std::fma(0x1.745d1745d1746p-4, r, -0.1);
    for (double c : {0x1.c71c71c71c71cp-4, -0.125, 0x1.2492492492492p-3, -0x1.5555555555555p-3, 0.2,
                     -0.25, 0x1.5555555555555p-2})
        p = std::fma(p, r, c);
    const double ah = k * ln2Hi + t.logHi;  // exact
    double s2, e2;
    FastTwoSum(ah, t1, s2, e2);
    const double small = std::fma(r * r2, p, (e1 + e2) + std::fma(k, ln2Lo, t.logLo));
    double hi;
    TwoSum(s2, small, hi, lo);
    return hi;
}

// exp(yh + yl) rounded, for |yh + yl| < 64; err is the estimate of the exact
// value minus the result.
inline double ExpTwoPart(double yh, double yl, double& err) {
    constexpr double invStep = 0x1.71547652b82fep+5;  // 32 / ln2
    constexpr double stepHi = 0x1.62e42fefa4000p-6, stepLo = -0x1.8432a1b0e2634p-48;
    constexpr double shifter = 0x1.8p52;  // adding it rounds to an integer
    const double shifted = std::fma(yh, invStep, shifter);
    const std::uint64_t ki =
        std::bit_cast<std::uint64_t>(shifted) - std::bit_cast<std::uint64_t>(shifter);
    const double n = shifted - shifter;
    const std::uint64_t j = ki & 31;
    const double scale = std::bit_cast<double>(((ki - j) << 47) + 0x3FF0000000000000ull);
    // yh - n ln2Hi/32 is exact: either n = 0, or yh and n ln2Hi/32 lie within a
    // factor of two of each other (Sterbenz).
    double rh, rl;
    TwoSum(yh - n * stepHi, std::fma(-n, stepLo, yl), rh, rl);  // |rl| <= 2^-53 |rh|
    // 1/3! + r/4! + ... + r^4/7!, the same way.
    double q = std::fma(0x1.a01a01a01a01ap-13, rh, 0x1.6c16c16c16c17p-10);
    for (double c : {0x1.1111111111111p-7, 0x1.5555555555555p-5, 0x1.5555555555555p-3})
        q = std::fma(q, rh, c);
    const double rr = rh * rh;
    const double smallR = rl + rr * std::fma(rh, q, 0.5);
    const ExpEntry& t = ExpTable[j];
    const double sh = std::fma(t.hi, rh, t.hi);       // T.hi (1 + r.hi), rounded once
    const double sl = std::fma(t.hi, rh, t.hi - sh);  // and that rounding's error
    const double tail = sl + std::fma(t.hi, smallR, std::fma(t.lo, rh, t.lo));
    const double c = sh + tail;
    err = ((sh - c) + tail) * scale;
    return c * scale;
}

struct AnyPowerGuard {
    static double Weigh(double q, const GuardArgs& g) {
        double lnLo;
        const double lnHi = LogTwoPart(q, lnLo);
        const double yh = g.b * lnHi;
        const double yl = std::fma(g.b, lnLo, std::fma(g.b, lnHi, -yh));
        double err;
        const double c = ExpTwoPart(yh, yl, err);
        const PowMargin narrowed{g.margin.inner - g.slack, g.margin.atPowerOfTwo - g.slack};
        const bool exact = Within(q, g.low, g.high) & RoundsTo(c, err, narrowed);
        return AcceptIf(exact, c);
    }
};
