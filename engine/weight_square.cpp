/*
 * Decides from the C library and the processor how squares may stand in for pow, and packs the NaN
 * marks of up to 64 weights into one word.
 */
#include "weight_square.h"

#include <immintrin.h>

bool SquareShortcutApplies(double b) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 28))
    return b == 2.0;
#else
    (void)b;
    return false;
#endif
}

bool SquareWithFma() {
    static const bool fma = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return fma;
}

namespace {
__attribute__((target("avx2"))) std::uint64_t MarkBitsAvx2(const double* w, int n) {
    std::uint64_t bits = 0;
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m256d v = _mm256_loadu_pd(w + i);
        // Only a NaN compares unordered with itself; with i = 4 and a NaN in lane 2, lanes is 4
        // and bit 6 gets set.
        const int lanes = _mm256_movemask_pd(_mm256_cmp_pd(v, v, _CMP_UNORD_Q));
        bits |= static_cast<std::uint64_t>(lanes) << i;
    }
    // Takes the last n % 4 values, which a full load would overrun.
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
    // Tested before the call, since AVX2 instructions fault on a processor without them.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 ? MarkBitsAvx2(w, n) : MarkBitsPlain(w, n);
}
