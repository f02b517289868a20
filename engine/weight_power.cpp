/*
 * Picks the guard for an exponent, works out the limits that guard keeps to, and finds the weights
 * marked NaN so that pow can be called for them. In the checking build, accepted weights are also
 * compared with pow, and two shared atomic counters tally the compared weights and those left to
 * pow.
 */
#include "weight_power.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

PowerShortcut ShortcutFor(double b, bool hasFma, PowBuild pow) {
    if (pow == PowBuild::Unknown) return PowerShortcut::None;
    if (b == 2.0) return PowerShortcut::Square;
    if (b == 1.0) return PowerShortcut::Identity;
    if (b == 0.5 && hasFma) return PowerShortcut::Root;
    if (b == 1.5 && hasFma) return PowerShortcut::RootCube;
    // Must come after the exact exponents above, which this test would otherwise take too.
    if (std::isfinite(b) && hasFma) return PowerShortcut::Any;
    return PowerShortcut::None;
}

GuardArgs MakeGuardArgs(double b, PowMargins m) {
    GuardArgs g{m.any, b, 0, 0, 0, m.nearOne, 0, 0};
    if (!std::isfinite(b)) return g;  // no base at all
    // Bases within 2^-K .. 2^K keep |b ln q| below bound.
    const auto power = [&](double bound) {
        // For b = 2, 63.9 / 1.386 floors to 46, so q may run over 2^-46 .. 2^46. The cap of 1000
        // comes before the cast because b = 0 makes the quotient infinite, which no int can hold.
        return static_cast<int>(
            std::min(std::floor(bound / (std::fabs(b) * 0.6931471805599453)), 1000.0));
    };
    g.low = std::ldexp(1.0, -power(63.9));
    g.high = std::ldexp(1.0, power(63.9));
    g.nearLow = std::ldexp(1.0, -power(23.9));
    g.nearHigh = std::ldexp(1.0, power(23.9));
    g.slack = std::fabs(b) * 0x1p-13 + 0x1p-10 + 0x1p-30;  // weight_power_any.h
    return g;
}

namespace {
__attribute__((target("avx2"))) std::uint64_t MarkBitsAvx2(const double* w, int n) {
    std::uint64_t bits = 0;
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m256d v = _mm256_loadu_pd(w + i);
        // A value is unordered with itself only when it is NaN. At i = 4, a NaN in w[5] gives
        // lanes = 2, which the shift turns into bit 5.
        const int lanes = _mm256_movemask_pd(_mm256_cmp_pd(v, v, _CMP_UNORD_Q));
        bits |= static_cast<std::uint64_t>(lanes) << i;
    }
    for (; i < n; ++i) bits |= static_cast<std::uint64_t>(std::isnan(w[i])) << i;
    return bits;
}

std::uint64_t MarkBitsPlain(const double* w, int n) {
    std::uint64_t bits = 0;
    for (int i = 0; i < n; ++i) bits |= static_cast<std::uint64_t>(std::isnan(w[i])) << i;
    return bits;
}

}  // namespace

std::uint64_t MarkBits(const double* w, int n) {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 ? MarkBitsAvx2(w, n) : MarkBitsPlain(w, n);
}

#ifdef LINTROPE_CHECK_WEIGHTS
namespace {
std::atomic<std::uint64_t> checked{0};
std::atomic<std::uint64_t> fallbacks{0};
}  // namespace

void CheckAcceptedWeight(double q, double b, double w) {
    const double expected = std::pow(q, b);
    // Comparing bits rather than values makes +0 and -0 count as different.
    if (std::bit_cast<std::uint64_t>(expected) != std::bit_cast<std::uint64_t>(w)) {
        std::fprintf(stderr, "weight shortcut wrong: pow(%a, %a) = %a, shortcut gave %a\n", q, b,
                     expected, w);
        std::abort();
    }
    checked.fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t CheckedWeightCount() {
    return checked.load();
}

void CountFallbackWeight() {
    fallbacks.fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t FallbackWeightCount() {
    return fallbacks.load();
}
#endif
