#pragma once
// The guard of any exponent (weight_power_any.h) for four bases at once, for the
// AVX2 build of the row kernels only: every lane goes through the operations of
// AnyPowerGuard::Weigh in the same order (no contraction, each FMA there an FMA
// here), so each lane gives the same double. The tables are read lane by lane:
// AVX2's gathers were no faster here, and are slow on some processors.

#include <immintrin.h>

#include <cstdint>

#include "weight_power_any.h"

#define ANY_POWER_AVX2 __attribute__((target("avx2,fma")))

namespace any_power_avx2 {

ANY_POWER_AVX2 inline __m256d Set(double v) {
    return _mm256_set1_pd(v);
}
ANY_POWER_AVX2 inline __m256i Set64(std::uint64_t v) {
    return _mm256_set1_epi64x(static_cast<long long>(v));
}
ANY_POWER_AVX2 inline __m256d Add(__m256d a, __m256d b) {
    return _mm256_add_pd(a, b);
}
ANY_POWER_AVX2 inline __m256d Sub(__m256d a, __m256d b) {
    return _mm256_sub_pd(a, b);
}
ANY_POWER_AVX2 inline __m256d Mul(__m256d a, __m256d b) {
    return _mm256_mul_pd(a, b);
}
ANY_POWER_AVX2 inline __m256d Fma(__m256d a, __m256d b, __m256d c) {
    return _mm256_fmadd_pd(a, b, c);
}
ANY_POWER_AVX2 inline __m256i Bits(__m256d v) {
    return _mm256_castpd_si256(v);
}
ANY_POWER_AVX2 inline __m256d FromBits(__m256i v) {
    return _mm256_castsi256_pd(v);
}

// The field of entry i (0 .. 31) of a table, in each lane.
template <class Entry>
ANY_POWER_AVX2 inline __m256d Gather(const Entry* table, const double Entry::*field, __m256i i) {
    alignas(32) std::uint64_t at[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), i);
    return _mm256_set_pd(table[at[3]].*field, table[at[2]].*field, table[at[1]].*field,
                         table[at[0]].*field);
}

// TwoSum of weight_power_any.h.
ANY_POWER_AVX2 inline void TwoSum4(__m256d a, __m256d b, __m256d& s, __m256d& e) {
    s = Add(a, b);
    const __m256d bv = Sub(s, a);
    e = Add(Sub(a, Sub(s, bv)), Sub(b, bv));
}

// FastTwoSum of weight_power_any.h.
ANY_POWER_AVX2 inline void FastTwoSum4(__m256d a, __m256d b, __m256d& s, __m256d& e) {
    s = Add(a, b);
    e = Sub(b, Sub(s, a));
}

// LogTwoPart of weight_power_any.h.
ANY_POWER_AVX2 inline __m256d LogTwoPart4(__m256d q, __m256d& lo) {
    const __m256d ln2Hi = Set(0x1.62e42fefa3800p-1), ln2Lo = Set(0x1.ef35793c76730p-45);
    const __m256i bits = Bits(q);
    const __m256i i = _mm256_and_si256(_mm256_srli_epi64(bits, 47), Set64(31));
    const __m256d m = FromBits(_mm256_or_si256(_mm256_and_si256(bits, Set64(0x000FFFFFFFFFFFFFull)),
                                               Set64(0x3FF0000000000000ull)));
    const __m256d k =
        Sub(FromBits(_mm256_or_si256(_mm256_srli_epi64(bits, 52), Set64(0x4330000000000000ull))),
            Set(0x1p52 + 1023));
    const __m256d r = Fma(m, Gather(LogTable, &LogEntry::invc, i), Set(-1.0));
    const __m256d h = Mul(Set(-0.5), r);
    const __m256d t1 = Fma(h, r, r);           // r - r^2 / 2, rounded once
    const __m256d e1 = Fma(h, r, Sub(r, t1));  // and that rounding's error
    const __m256d r2 = Mul(r, r);
    __m256d p = Fma(Set(0x1.745d1745d1746p-4), r, Set(-0.1));
    for (double c : {0x1.c71c71c71c71cp-4, -0.125, 0x1.2492492492492p-3, -0x1.5555555555555p-3, 0.2,
                     -0.25, 0x1.5555555555555p-2})
        p = Fma(p, r, Set(c));
    const __m256d ah = Fma(k, ln2Hi, Gather(LogTable, &LogEntry::logHi, i));  // exact
    __m256d s2, e2;
    FastTwoSum4(ah, t1, s2, e2);
    const __m256d small =
        Fma(Mul(r, r2), p, Add(Add(e1, e2), Fma(k, ln2Lo, Gather(LogTable, &LogEntry::logLo, i))));
    __m256d hi;
    TwoSum4(s2, small, hi, lo);
    return hi;
}

// ExpTwoPart of weight_power_any.h.
ANY_POWER_AVX2 inline __m256d ExpTwoPart4(__m256d yh, __m256d yl, __m256d& err) {
    const __m256d shifter = Set(0x1.8p52);
    const __m256d shifted = Fma(yh, Set(0x1.71547652b82fep+5), shifter);
    const __m256i ki = _mm256_sub_epi64(Bits(shifted), Bits(shifter));
    const __m256d n = Sub(shifted, shifter);
    const __m256i j = _mm256_and_si256(ki, Set64(31));
    const __m256d scale = FromBits(_mm256_add_epi64(_mm256_slli_epi64(_mm256_sub_epi64(ki, j), 47),
                                                    Set64(0x3FF0000000000000ull)));
    __m256d rh, rl;
    TwoSum4(_mm256_fnmadd_pd(n, Set(0x1.62e42fefa4000p-6), yh),  // exact, as yh - n stepHi
            _mm256_fnmadd_pd(n, Set(-0x1.8432a1b0e2634p-48), yl), rh, rl);
    __m256d q = Fma(Set(0x1.a01a01a01a01ap-13), rh, Set(0x1.6c16c16c16c17p-10));
    for (double c : {0x1.1111111111111p-7, 0x1.5555555555555p-5, 0x1.5555555555555p-3})
        q = Fma(q, rh, Set(c));
    const __m256d rr = Mul(rh, rh);
    const __m256d smallR = Add(rl, Mul(rr, Fma(rh, q, Set(0.5))));
    const __m256d tHi = Gather(ExpTable, &ExpEntry::hi, j);
    const __m256d tLo = Gather(ExpTable, &ExpEntry::lo, j);
    const __m256d sh = Fma(tHi, rh, tHi);           // T.hi (1 + r.hi), rounded once
    const __m256d sl = Fma(tHi, rh, Sub(tHi, sh));  // and that rounding's error
    const __m256d tail = Add(sl, Fma(tHi, smallR, Fma(tLo, rh, tLo)));
    const __m256d c = Add(sh, tail);
    err = Mul(Add(Sub(sh, c), tail), scale);
    return Mul(c, scale);
}

// AnyPowerGuard::Weigh in each lane, with its arguments g.
ANY_POWER_AVX2 inline __m256d Weigh4(__m256d q, const GuardArgs& g) {
    __m256d lnLo;
    const __m256d lnHi = LogTwoPart4(q, lnLo);
    const __m256d b = Set(g.b);
    const __m256d yh = Mul(b, lnHi);
    const __m256d yl = Fma(b, lnLo, _mm256_fmsub_pd(b, lnHi, yh));
    __m256d err;
    const __m256d c = ExpTwoPart4(yh, yl, err);
    // RoundsTo(c, err, narrowed margins) and Within(q, low, high).
    const __m256d binade = FromBits(_mm256_and_si256(Bits(c), Set64(0x7FF0000000000000ull)));
    const __m256d share =
        _mm256_blendv_pd(Set(g.margin.inner - g.slack), Set(g.margin.atPowerOfTwo - g.slack),
                         _mm256_cmp_pd(c, binade, _CMP_EQ_OQ));
    const __m256d margin = Mul(Mul(binade, share), Set(0x1p-52));
    const __m256d absErr = _mm256_and_pd(err, FromBits(Set64(0x7FFFFFFFFFFFFFFFull)));
    const __m256d exact = _mm256_and_pd(_mm256_cmp_pd(absErr, margin, _CMP_LT_OQ),
                                        _mm256_and_pd(_mm256_cmp_pd(q, Set(g.low), _CMP_GT_OQ),
                                                      _mm256_cmp_pd(q, Set(g.high), _CMP_LT_OQ)));
    // AcceptIf: c | ~exact, a NaN with every bit set where it is not proven.
    return _mm256_or_pd(c, _mm256_xor_pd(exact, FromBits(Set64(~0ull))));
}

}  // namespace any_power_avx2
