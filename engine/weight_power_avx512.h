#pragma once
// The guards of weight_power.h for eight bases at once, for the AVX-512 build of the
// row kernels: each lane goes through the operations of the scalar guard in the
// same order, each FMA there an FMA here and nothing contracted, so each lane gives
// the same double and the same verdict. Weigh returns the candidate in every lane
// and sets accepted where the guard proves it is pow's; elsewhere pow must be asked.

#include <immintrin.h>

#include "weight_power.h"
#include "weight_power_any_avx512.h"

// MarginAround (pow_bound.h) in each lane, from the margins already scaled by 2^-52
// (GuardArgs8): for the normal c the guards accept, binade (m 2^-52) and
// (binade m) 2^-52 are the same exact product.
ANY_POWER_AVX512 inline __m512d MarginAround8(__m512d c, __m512d inner, __m512d atPowerOfTwo) {
    const __m512d binade =
        FromBits(_mm512_and_si512(Bits(c), _mm512_set1_epi64(0x7FF0000000000000ll)));
    const __mmask8 powerOfTwo = _mm512_cmp_pd_mask(c, binade, _CMP_EQ_OQ);
    return Mul(binade, _mm512_mask_blend_pd(powerOfTwo, inner, atPowerOfTwo));
}

// Within (pow_bound.h) in each lane: false for NaN. Without Check, every lane: the
// caller knows that every base lies within (RangeKnown).
template <bool Check>
ANY_POWER_AVX512 inline __mmask8 Within8(__m512d q, double lo, double hi) {
    if constexpr (!Check) return 0xFF;
    return _mm512_cmp_pd_mask(q, Set(lo), _CMP_GT_OQ) & _mm512_cmp_pd_mask(q, Set(hi), _CMP_LT_OQ);
}

// Whether the bounds of pair guard g lie strictly within lo .. hi, so that every
// base the pair gives passes the range test.
inline bool RangeKnown(const GuardArgs& g, double lo, double hi) {
    return g.baseLow > lo && g.baseHigh < hi;
}

// A pair's guard arguments in every lane; the margins times 2^-52.
struct GuardArgs8 {
    __m512d inner, atPowerOfTwo;
    AnyPowerArgs8 any;  // for the guard of any exponent only
};

template <class Guard>
struct Guard8;

template <>
struct Guard8<SquareGuard<true>> {
    static constexpr bool UsesAny = false;
    static bool InRange(const GuardArgs& g) { return RangeKnown(g, 0x1p-46, 0x1p46); }
    template <bool Check>
    ANY_POWER_AVX512 static __m512d Weigh(__m512d q, const GuardArgs8& g, __mmask8& accepted) {
        const __m512d hi = Mul(q, q);
        const __m512d err = _mm512_fmsub_pd(q, q, hi);
        accepted = Within8<Check>(q, 0x1p-46, 0x1p46) &
                   _mm512_cmp_pd_mask(_mm512_abs_pd(err),
                                      MarginAround8(hi, g.inner, g.atPowerOfTwo), _CMP_LT_OQ);
        return hi;
    }
};

template <>
struct Guard8<IdentityGuard> {
    static constexpr bool UsesAny = false;
    static bool InRange(const GuardArgs& g) { return RangeKnown(g, 0x1p-92, 0x1p92); }
    template <bool Check>
    ANY_POWER_AVX512 static __m512d Weigh(__m512d q, const GuardArgs8&, __mmask8& accepted) {
        accepted = Within8<Check>(q, 0x1p-92, 0x1p92);
        return q;
    }
};

template <>
struct Guard8<RootGuard> {
    static constexpr bool UsesAny = false;
    static bool InRange(const GuardArgs& g) { return RangeKnown(g, 0x1p-184, 0x1p184); }
    template <bool Check>
    ANY_POWER_AVX512 static __m512d Weigh(__m512d q, const GuardArgs8& g, __mmask8& accepted) {
        const __m512d s = _mm512_maskz_sqrt_pd(0xFF, q);
        const __m512d r = _mm512_fnmadd_pd(s, s, q);
        // RoundsToQuotient(s, r, 2 s, margin)
        accepted =
            Within8<Check>(q, 0x1p-184, 0x1p184) &
            _mm512_cmp_pd_mask(_mm512_abs_pd(r),
                               Mul(MarginAround8(s, g.inner, g.atPowerOfTwo), Mul(Set(2.0), s)),
                               _CMP_LT_OQ);
        return s;
    }
};

template <>
struct Guard8<RootCubeGuard> {
    static constexpr bool UsesAny = false;
    static bool InRange(const GuardArgs& g) { return RangeKnown(g, 0x1p-61, 0x1p61); }
    template <bool Check>
    ANY_POWER_AVX512 static __m512d Weigh(__m512d q, const GuardArgs8& g, __mmask8& accepted) {
        const __m512d s = _mm512_maskz_sqrt_pd(0xFF, q);
        const __m512d h = Mul(q, s);
        const __m512d e =
            Add(_mm512_fmsub_pd(q, s, h), Mul(Mul(Set(0.5), s), _mm512_fnmadd_pd(s, s, q)));
        const __m512d c = Add(h, e);
        accepted = Within8<Check>(q, 0x1p-61, 0x1p61) &
                   _mm512_cmp_pd_mask(_mm512_abs_pd(Add(Sub(h, c), e)),
                                      MarginAround8(c, g.inner, g.atPowerOfTwo), _CMP_LT_OQ);
        return c;
    }
};

template <>
struct Guard8<AnyPowerGuard> {
    static constexpr bool UsesAny = true;
    static bool InRange(const GuardArgs& g) { return RangeKnown(g, g.low, g.high); }
    template <bool Check>
    ANY_POWER_AVX512 static __m512d Weigh(__m512d q, const GuardArgs8& g, __mmask8& accepted) {
        return AnyPowerWeigh8<Check>(q, g.any, accepted);
    }
};

// The arguments of pair guard g in every lane; the guard of any exponent narrows
// the margins by its slack itself.
template <class Guard>
ANY_POWER_AVX512 inline GuardArgs8 BroadcastGuard(const GuardArgs& g) {
    GuardArgs8 out;
    if constexpr (Guard8<Guard>::UsesAny) {
        out.any = Broadcast(g);
    } else {
        out.inner = Set(g.margin.inner * 0x1p-52);
        out.atPowerOfTwo = Set(g.margin.atPowerOfTwo * 0x1p-52);
    }
    return out;
}

// The checking build compares each weight the lanes of taken accepted with pow.
ANY_POWER_AVX512 inline void CheckTaken8([[maybe_unused]] __m512d q, [[maybe_unused]] __m512d w,
                                         [[maybe_unused]] __mmask8 taken,
                                         [[maybe_unused]] double b) {
#ifdef LINTROPE_CHECK_WEIGHTS
    alignas(64) double qs[8], ws[8];
    _mm512_store_pd(qs, q);
    _mm512_store_pd(ws, w);
    for (int lane = 0; lane < 8; ++lane)
        if ((taken >> lane) & 1) CheckAcceptedWeight(qs[lane], b, ws[lane]);
#endif
}
