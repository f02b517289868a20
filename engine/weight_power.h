#pragma once
// Weights q^b computed without pow where pow_bound.h proves that pow gives the same
// double; a weight that cannot be proved is marked and pow is called for it.
//
// Each guard's Weigh(q, margin) returns pow(q, b), or a NaN where it cannot prove
// that. It computes a candidate c and an estimate of z - c, z = q^b exactly,
// keeps q where |b log q| < 64 (the bound's range), and accepts c when RoundsTo
// says so. The estimates below err by less than 2^-50 ulp of c, far inside the
// room the margins leave.
//
//  b = 2 (Square): c = q * q, correctly rounded; z - c = fma(q, q, -c), exact
//    (or Dekker's product where the processor has no FMA). q in 2^-46 .. 2^46.
//  b = 1 (Identity): c = q = z, so z - c = 0 and pow returns q. q in 2^-92 .. 2^92.
//  b = 0.5 (Root): s = sqrt(q), correctly rounded, and r = fma(-s, s, q) = q - s^2
//    exactly (the remainder of a correctly rounded square root is a double).
//    z - s = r / (z + s) and z + s = 2s (1 + d) with |d| <= 2^-53, so r / (2s)
//    estimates z - s with a relative error near 2^-52; the guard compares |r|
//    with the margin times 2s instead of dividing. q in 2^-184 .. 2^184.
//  b = 1.5 (RootCube): z = q * sqrt(q) = q * s + q * (sqrt(q) - s). With
//    h = q * s and l = fma(q, s, -h) (exact), z - h = l + q r / (2s) up to the
//    error above, and q r / (2s) = (s r / 2) (q / s^2) = (s r / 2)(1 + r / s^2),
//    so s r / 2 (no division) is off by a relative 2^-52 more. The candidate is h rounded toward z:
//    c = h + e, e the estimate, and z - c = (h - c) + e, where h - c is exact (c and h are
//    neighbours). q in 2^-61 .. 2^61.
// Every other finite b has the guard of weight_power_any.h. The guards of b = 0.5,
// 1.5 and the others need a true FMA; without one pow is called for every weight
// of those exponents.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "pow_bound.h"
#include "weight_power_any.h"

// Which guard serves the exponent b; None: pow for every weight.
enum class PowerShortcut { None, Square, Identity, Root, RootCube, Any };

// The shortcut for exponent b on a processor with or without FMA, under the build of
// pow that runs: none for a pow the bound is not known for.
PowerShortcut ShortcutFor(double b, bool hasFma, PowBuild pow = RunningPowBuild());

// q^2 - q * q, exactly, without an FMA (Veltkamp's split and Dekker's product).
inline double SquareErrorSplit(double t, double hi) {
    const double c = 134217729.0 * t;  // 2^27 + 1
    const double th = c - (c - t);
    const double tl = t - th;
    return tl * tl - (((hi - th * th) - th * tl) - th * tl);
}

template <bool HasFma>
struct SquareGuard {
    static double Weigh(double q, const GuardArgs& g) {
        const double hi = q * q;
        const double err = HasFma ? std::fma(q, q, -hi) : SquareErrorSplit(q, hi);
        const bool exact = Within(q, 0x1p-46, 0x1p46) & RoundsTo(hi, err, g.margin);
        return AcceptIf(exact, hi);
    }
};

struct IdentityGuard {
    static double Weigh(double q, const GuardArgs&) {
        const bool exact = Within(q, 0x1p-92, 0x1p92);
        return AcceptIf(exact, q);
    }
};

struct RootGuard {
    static double Weigh(double q, const GuardArgs& g) {
        const double s = std::sqrt(q);
        const bool exact =
            Within(q, 0x1p-184, 0x1p184) & RoundsToQuotient(s, std::fma(-s, s, q), 2 * s, g.margin);
        return AcceptIf(exact, s);
    }
};

struct RootCubeGuard {
    static double Weigh(double q, const GuardArgs& g) {
        const double s = std::sqrt(q);
        const double h = q * s;
        const double e = std::fma(q, s, -h) + 0.5 * s * std::fma(-s, s, q);
        const double c = h + e;
        const bool exact = Within(q, 0x1p-61, 0x1p61) & RoundsTo(c, (h - c) + e, g.margin);
        return AcceptIf(exact, c);
    }
};

// f(static_cast<Guard*>(nullptr)) for the guard of shortcut s, or none where s has
// none: every shortcut when HasFma, only those without FMA (Square as
// SquareGuard<false>, Identity) otherwise.
template <bool HasFma, class F, class R>
R WithGuard(PowerShortcut s, F f, R none) {
    switch (s) {
        case PowerShortcut::Square:
            return f(static_cast<SquareGuard<HasFma>*>(nullptr));
        case PowerShortcut::Identity:
            return f(static_cast<IdentityGuard*>(nullptr));
        case PowerShortcut::None:
            return none;
        default:
            break;
    }
    if constexpr (HasFma) {
        switch (s) {
            case PowerShortcut::Root:
                return f(static_cast<RootGuard*>(nullptr));
            case PowerShortcut::RootCube:
                return f(static_cast<RootCubeGuard*>(nullptr));
            case PowerShortcut::Any:
                return f(static_cast<AnyPowerGuard*>(nullptr));
            default:
                break;
        }
    }
    return none;
}

#ifdef LINTROPE_CHECK_WEIGHTS
// The checking build: aborts, naming the inputs, when an accepted weight is not
// pow(q, b), and counts the weights it has compared.
void CheckAcceptedWeight(double q, double b, double w);
std::uint64_t CheckedWeightCount();
// Counts the weights the guarded kernels left to pow.
void CountFallbackWeight();
std::uint64_t FallbackWeightCount();
#endif

// x where keep is true, else +0.
inline double KeepIf(bool keep, double x) {
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(x) &
                                 (0 - static_cast<std::uint64_t>(keep)));
}

// Bit i set when w[i] is a NaN, for n <= 64 values.
std::uint64_t MarkBits(const double* w, int n);

// Calls visit(base + i) for each bit i set in bits, in increasing order.
template <class Visit>
inline void VisitBits(std::uint64_t bits, int base, Visit& visit) {
    while (bits != 0) {
        visit(base + std::countr_zero(bits));
        bits &= bits - 1;
    }
}

// Calls visit(x) for each x < width whose bit x % 8 of lanes[x / 8] is set, in
// increasing order; lanes holds (width + 7) / 8 bytes.
template <class Visit>
inline void ForEachLane(const std::uint8_t* lanes, int width, Visit visit) {
    for (int base = 0; base < width; base += 64) {
        std::uint64_t marks = 0;
        const int bytes = std::min((width - base + 7) / 8, 8);
        std::memcpy(&marks, lanes + base / 8, static_cast<std::size_t>(bytes));
        if (width - base < 64) marks &= (std::uint64_t{1} << (width - base)) - 1;
        VisitBits(marks, base, visit);
    }
}

// Calls visit(x) for each x whose w[x] is a NaN, in increasing order. Marks are rare
// and scattered, so they are gathered 64 at a time instead of testing each with a
// branch that would mispredict at every mark.
template <class Visit>
inline void ForEachMark(const double* w, int width, Visit visit) {
    for (int base = 0; base < width; base += 64)
        VisitBits(MarkBits(w + base, width - base < 64 ? width - base : 64), base, visit);
}
