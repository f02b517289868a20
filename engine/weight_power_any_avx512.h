#pragma once
// The guard of any exponent (weight_power_any.h) for eight bases at once, for the
// AVX-512 build of the row kernels only: every lane goes through the operations of
// AnyPowerGuard::Weigh in the same order (no contraction: the engine is compiled
// with -ffp-contract=off, and each FMA there is an FMA here), so each lane gives
// the same double. What differs is how the tables are read: each column of a
// 32-entry table lies in four registers, and two two-register permutes and a blend
// pick the entries, where a compiled gather would load lane by lane.

#include <immintrin.h>

#include <array>
#include <cstdint>

#include "weight_power_any.h"

#define ANY_POWER_AVX512 __attribute__((target("avx512f,avx512dq,avx512vl,avx2,fma")))
// The shifts are written in their masked forms with every lane taken: the plain
// ones start from an undefined vector that g++ 12 warns about.

// A 32-entry table column, 64-byte aligned for whole-register loads.
struct alignas(64) TableColumn {
    std::array<double, 32> v;
};

template <class Entry, std::size_t N, class Field>
constexpr TableColumn ColumnOf(const Entry (&table)[N], Field field) {
    static_assert(N == 32);
    TableColumn c{};
    for (std::size_t i = 0; i < N; ++i) c.v[i] = table[i].*field;
    return c;
}

inline constexpr TableColumn LogInvc = ColumnOf(LogTable, &LogEntry::invc);
inline constexpr TableColumn LogHi = ColumnOf(LogTable, &LogEntry::logHi);
inline constexpr TableColumn LogLo = ColumnOf(LogTable, &LogEntry::logLo);
inline constexpr TableColumn ExpHi = ColumnOf(ExpTable, &ExpEntry::hi);
inline constexpr TableColumn ExpLo = ColumnOf(ExpTable, &ExpEntry::lo);

// Bit 4 of each lane's index: which half of a 32-entry column holds its entry.
ANY_POWER_AVX512 inline __mmask8 UpperHalf(__m512i i) {
    return _mm512_test_epi64_mask(i, _mm512_set1_epi64(16));
}

// column[i] in each lane, for i in 0 .. 31 (the low five bits of the lane; upper is
// UpperHalf(i)).
ANY_POWER_AVX512 inline __m512d Lookup32(const TableColumn& column, __m512i i, __mmask8 upper) {
    const double* v = column.v.data();
    const __m512d low = _mm512_permutex2var_pd(_mm512_load_pd(v), i, _mm512_load_pd(v + 8));
    const __m512d high = _mm512_permutex2var_pd(_mm512_load_pd(v + 16), i, _mm512_load_pd(v + 24));
    return _mm512_mask_blend_pd(upper, low, high);
}

ANY_POWER_AVX512 inline __m512d Fma(__m512d a, __m512d b, __m512d c) {
    return _mm512_fmadd_pd(a, b, c);
}
ANY_POWER_AVX512 inline __m512d Add(__m512d a, __m512d b) {
    return _mm512_add_pd(a, b);
}
ANY_POWER_AVX512 inline __m512d Sub(__m512d a, __m512d b) {
    return _mm512_sub_pd(a, b);
}
ANY_POWER_AVX512 inline __m512d Mul(__m512d a, __m512d b) {
    return _mm512_mul_pd(a, b);
}
ANY_POWER_AVX512 inline __m512d Set(double v) {
    return _mm512_set1_pd(v);
}
ANY_POWER_AVX512 inline __m512i Bits(__m512d v) {
    return _mm512_castpd_si512(v);
}
ANY_POWER_AVX512 inline __m512d FromBits(__m512i v) {
    return _mm512_castsi512_pd(v);
}

// TwoSum of weight_power_any.h.
ANY_POWER_AVX512 inline void TwoSum8(__m512d a, __m512d b, __m512d& s, __m512d& e) {
    s = Add(a, b);
    const __m512d bv = Sub(s, a);
    e = Add(Sub(a, Sub(s, bv)), Sub(b, bv));
}

// FastTwoSum of weight_power_any.h.
ANY_POWER_AVX512 inline void FastTwoSum8(__m512d a, __m512d b, __m512d& s, __m512d& e) {
    s = Add(a, b);
    e = Sub(b, Sub(s, a));
}

// LogTwoPart of weight_power_any.h. For a positive normal q, the exponent and the
// mantissa instructions give the same k and m as the scalar's bit operations; for
// other q the guard rejects whatever they give.
ANY_POWER_AVX512 inline __m512d LogTwoPart8(__m512d q, __m512d& lo) {
    const __m512d ln2Hi = Set(0x1.62e42fefa3800p-1), ln2Lo = Set(0x1.ef35793c76730p-45);
    const __m512i i = _mm512_maskz_srli_epi64(0xFF, Bits(q), 47);  // the top five bits of m
    const __mmask8 upper = UpperHalf(i);
    const __m512d m = _mm512_maskz_getmant_pd(0xFF, q, _MM_MANT_NORM_1_2, _MM_MANT_SIGN_src);
    const __m512d k = _mm512_maskz_getexp_pd(0xFF, q);
    const __m512d r = Fma(m, Lookup32(LogInvc, i, upper), Set(-1.0));
    const __m512d h = Mul(Set(-0.5), r);
    const __m512d t1 = Fma(h, r, r);           // r - r^2 / 2, rounded once
    const __m512d e1 = Fma(h, r, Sub(r, t1));  // and that rounding's error
    const __m512d r2 = Mul(r, r);
    __m512d p = Fma(Set(0x1.745d1745d1746p-4), r, Set(-0.1));
    for (double c : {0x1.c71c71c71c71cp-4, -0.125, 0x1.2492492492492p-3, -0x1.5555555555555p-3, 0.2,
                     -0.25, 0x1.5555555555555p-2})
        p = Fma(p, r, Set(c));
    const __m512d ah = Fma(k, ln2Hi, Lookup32(LogHi, i, upper));  // exact
    __m512d s2, e2;
    FastTwoSum8(ah, t1, s2, e2);
    const __m512d small =
        Fma(Mul(r, r2), p, Add(Add(e1, e2), Fma(k, ln2Lo, Lookup32(LogLo, i, upper))));
    __m512d hi;
    TwoSum8(s2, small, hi, lo);
    return hi;
}

// ExpTwoPart of weight_power_any.h. The shifted value's low bits are n's, so they
// index the table directly; the final scaling by 2^((n - j) / 32) = 2^floor(n / 32)
// is exact, by scalef as by a multiplication.
ANY_POWER_AVX512 inline __m512d ExpTwoPart8(__m512d yh, __m512d yl, __m512d& err) {
    const __m512d shifter = Set(0x1.8p52);
    const __m512d shifted = Fma(yh, Set(0x1.71547652b82fep+5), shifter);
    const __m512d n = Sub(shifted, shifter);
    const __m512i j = Bits(shifted);  // n's low bits are the mantissa's
    const __mmask8 upper = UpperHalf(j);
    const __m512d scaleBy = Mul(n, Set(1.0 / 32));  // scalef takes its floor
    __m512d rh, rl;
    TwoSum8(_mm512_fnmadd_pd(n, Set(0x1.62e42fefa4000p-6), yh),  // exact, as yh - n stepHi
            _mm512_fnmadd_pd(n, Set(-0x1.8432a1b0e2634p-48), yl), rh, rl);
    __m512d q = Fma(Set(0x1.a01a01a01a01ap-13), rh, Set(0x1.6c16c16c16c17p-10));
    for (double c : {0x1.1111111111111p-7, 0x1.5555555555555p-5, 0x1.5555555555555p-3})
        q = Fma(q, rh, Set(c));
    const __m512d rr = Mul(rh, rh);
    const __m512d smallR = Add(rl, Mul(rr, Fma(rh, q, Set(0.5))));
    const __m512d tHi = Lookup32(ExpHi, j, upper), tLo = Lookup32(ExpLo, j, upper);
    const __m512d sh = Fma(tHi, rh, tHi);           // T.hi (1 + r.hi), rounded once
    const __m512d sl = Fma(tHi, rh, Sub(tHi, sh));  // and that rounding's error
    const __m512d tail = Add(sl, Fma(tHi, smallR, Fma(tLo, rh, tLo)));
    const __m512d c = Add(sh, tail);
    err = _mm512_maskz_scalef_pd(0xFF, Add(Sub(sh, c), tail), scaleBy);
    return _mm512_maskz_scalef_pd(0xFF, c, scaleBy);
}

// The guard's arguments in every lane, with the margins narrowed by its slack, as
// AnyPowerGuard::Weigh narrows them, and scaled by 2^-52 (MarginAround's factor;
// with a power of two for binade, binade (m 2^-52) and (binade m) 2^-52 are the
// same exact product).
struct AnyPowerArgs8 {
    __m512d b, inner, atPowerOfTwo, low, high;
};

ANY_POWER_AVX512 inline AnyPowerArgs8 Broadcast(const GuardArgs& g) {
    return {Set(g.b), Set((g.margin.inner - g.slack) * 0x1p-52),
            Set((g.margin.atPowerOfTwo - g.slack) * 0x1p-52), Set(g.low), Set(g.high)};
}

// AnyPowerGuard::Weigh in each lane: the candidate, with exact set where the guard
// proves it (AnyPowerGuard's AcceptIf is left to the caller).
// Without CheckRange, q is known to lie within low .. high.
template <bool CheckRange = true>
ANY_POWER_AVX512 inline __m512d AnyPowerWeigh8(__m512d q, const AnyPowerArgs8& g, __mmask8& exact) {
    __m512d lnLo;
    const __m512d lnHi = LogTwoPart8(q, lnLo);
    const __m512d b = g.b;
    const __m512d yh = Mul(b, lnHi);
    const __m512d yl = Fma(b, lnLo, _mm512_fmsub_pd(b, lnHi, yh));
    __m512d err;
    const __m512d c = ExpTwoPart8(yh, yl, err);
    // RoundsTo(c, err, narrowed margins) and Within(q, low, high).
    const __m512d binade =
        FromBits(_mm512_and_si512(Bits(c), _mm512_set1_epi64(0x7FF0000000000000ll)));
    const __mmask8 powerOfTwo = _mm512_cmp_pd_mask(c, binade, _CMP_EQ_OQ);
    const __m512d share = _mm512_mask_blend_pd(powerOfTwo, g.inner, g.atPowerOfTwo);
    const __m512d margin = Mul(binade, share);
    exact = _mm512_cmp_pd_mask(_mm512_abs_pd(err), margin, _CMP_LT_OQ);
    if constexpr (CheckRange)
        exact &=
            _mm512_cmp_pd_mask(q, g.low, _CMP_GT_OQ) & _mm512_cmp_pd_mask(q, g.high, _CMP_LT_OQ);
    return c;
}
