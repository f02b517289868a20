// The row kernels for processors with AVX-512: eight pixels at a time.
#include <immintrin.h>

#include "colour_lanes.h"
#include "row_kernels.h"
#include "sample.h"
#include "weight_power_any_avx512.h"

namespace {
template <class Guard, bool Ends>
struct Span {
    __attribute__((target("avx512f,avx512dq,avx512vl,avx2,fma,prefer-vector-width=512"),
                   noinline)) static void
    Run(const PairTerms& t, double y, double a, const GuardArgs& g, int from, int to,
        const double* xs, const GuardedRowOut& out) {
        WeighGuardedSpan<Guard, Ends>(t, y, a, g, from, to, xs, out.mark, out.q, out.xpx, out.xpy,
                                      out.wsum, out.accx, out.accy);
    }
};

// The guard of any exponent weighs eight bases at once (weight_power_any_avx512.h).
template <bool Ends>
struct Span<AnyPowerGuard, Ends> {
    __attribute__((target("avx512f,avx512dq,avx512vl,avx2,fma,prefer-vector-width=512"),
                   noinline)) static void
    Run(const PairTerms& t, double y, double a, const GuardArgs& g, int from, int to,
        const double* xs, const GuardedRowOut& out) {
        ProposeSpan<Ends>(t, y, a, from, to, xs, out.mark, out.q, out.xpx, out.xpy);
        const AnyPowerArgs8 args = Broadcast(g);
        for (int x = from; x < to; x += 8) {
            const __mmask8 live = to - x >= 8 ? 0xFF : static_cast<__mmask8>((1u << (to - x)) - 1);
            const __m512d marked = _mm512_maskz_loadu_pd(live, out.mark + x);
            const __m512d weighed = AnyPowerWeigh8(_mm512_maskz_loadu_pd(live, out.q + x), args);
            // Where the quotient was not proven its mark stays.
            const __mmask8 keep = _mm512_cmp_pd_mask(marked, marked, _CMP_UNORD_Q);
            _mm512_mask_storeu_pd(out.mark + x, live, _mm512_mask_mov_pd(weighed, keep, marked));
        }
        AddGuardedSpan(g.b, from, to, out.mark, out.q, out.xpx, out.xpy, out.wsum, out.accx,
                       out.accy);
    }
};
}  // namespace

GuardedRow Avx512GuardedRow(PowerShortcut s) {
    return GuardedRowOfBuild<Span, true>(s);
}

namespace {
#define AVX512_TARGET __attribute__((target("avx512f,avx512dq,avx512vl,avx2,fma")))
// The masked forms of the conversions and of the rounding, with every lane taken,
// stand for the plain ones: those start from an undefined vector that g++ 12 warns
// about.

// BlendInRange (sample.h) of eight colour pairs.
AVX512_TARGET inline __m256i Blend8(__m256i c1, __m256i c2, __m512d f) {
    const __m512d g = _mm512_sub_pd(_mm512_set1_pd(1.0), f);
    __m256i result = _mm256_setzero_si256();
    for (int shift : ChannelShifts) {
        const __m512d v =
            _mm512_add_pd(_mm512_mul_pd(f, _mm512_maskz_cvtepi32_pd(0xFF, ChannelOf(c1, shift))),
                          _mm512_mul_pd(g, _mm512_maskz_cvtepi32_pd(0xFF, ChannelOf(c2, shift))));
        result = _mm256_or_si256(result, PutChannel(_mm512_maskz_cvttpd_epi32(0xFF, v), shift));
    }
    return result;
}

// The pixels at the offsets where mask is set, with a value above every colour read
// as black, and black elsewhere.
AVX512_TARGET inline __m256i ReadColours(const SourceRaster& src, __m256i offset, __mmask8 mask) {
    const __m256i c =
        _mm256_mmask_i32gather_epi32(_mm256_setzero_si256(), mask, offset, src.pixels, 4);
    return _mm256_maskz_mov_epi32(_mm256_cmple_epu32_mask(c, _mm256_set1_epi32(0xFFFFFF)), c);
}

// The colours at the eight points, as SampleAt gives them; lanes outside live are
// neither read nor written.
AVX512_TARGET inline void Sample8(const SourceRaster& src, const double* sx, const double* sy,
                                  __mmask8 live, std::uint32_t* out) {
    const __m512d vx = _mm512_maskz_loadu_pd(live, sx), vy = _mm512_maskz_loadu_pd(live, sy);
    const __m512d fx0 =
        _mm512_maskz_roundscale_pd(0xFF, vx, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    const __m512d fy0 =
        _mm512_maskz_roundscale_pd(0xFF, vy, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    const __m512d minus1 = _mm512_set1_pd(-1.0);
    __mmask8 ok = live & _mm512_cmp_pd_mask(fx0, minus1, _CMP_GE_OQ);
    ok &= _mm512_cmp_pd_mask(fx0, _mm512_set1_pd(src.width - 1.0), _CMP_LE_OQ);
    ok &= _mm512_cmp_pd_mask(fy0, minus1, _CMP_GE_OQ);
    ok &= _mm512_cmp_pd_mask(fy0, _mm512_set1_pd(src.height - 1.0), _CMP_LE_OQ);
    // Zero where the position is not taken, so that the conversions are defined.
    const __m256i x = _mm512_maskz_cvttpd_epi32(0xFF, _mm512_maskz_mov_pd(ok, fx0));
    const __m256i y = _mm512_maskz_cvttpd_epi32(0xFF, _mm512_maskz_mov_pd(ok, fy0));
    const __m512d one = _mm512_set1_pd(1.0);
    const __m512d fx = _mm512_sub_pd(one, _mm512_sub_pd(vx, fx0));
    const __m512d fy = _mm512_sub_pd(one, _mm512_sub_pd(vy, fy0));
    const __m256i minus1i = _mm256_set1_epi32(-1);
    const __mmask8 left = ok & _mm256_cmpgt_epi32_mask(x, minus1i);
    const __mmask8 right = ok & _mm256_cmpgt_epi32_mask(_mm256_set1_epi32(src.width - 1), x);
    const __mmask8 top = _mm256_cmpgt_epi32_mask(y, minus1i);
    const __mmask8 bottom = _mm256_cmpgt_epi32_mask(_mm256_set1_epi32(src.height - 1), y);
    const int stride = static_cast<int>(src.stride);
    const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(y, _mm256_set1_epi32(stride)), x);
    const __m256i one32 = _mm256_set1_epi32(1), down = _mm256_set1_epi32(stride);
    const __m256i c00 = ReadColours(src, at, left & top);
    const __m256i c10 = ReadColours(src, _mm256_add_epi32(at, one32), right & top);
    const __m256i c01 = ReadColours(src, _mm256_add_epi32(at, down), left & bottom);
    const __m256i c11 =
        ReadColours(src, _mm256_add_epi32(at, _mm256_add_epi32(down, one32)), right & bottom);
    const __m256i colour = Blend8(Blend8(c00, c10, fx), Blend8(c01, c11, fx), fy);
    _mm256_mask_storeu_epi32(out, live, _mm256_maskz_mov_epi32(ok, colour));
}
}  // namespace

AVX512_TARGET void Avx512SampleRow(const SourceRaster& src, const double* sx, const double* sy,
                                   int n, std::uint32_t* out) {
    for (int x = 0; x < n; x += 8) {
        const int left = n - x;
        Sample8(src, sx + x, sy + x, left >= 8 ? 0xFF : static_cast<__mmask8>((1u << left) - 1),
                out + x);
    }
}

__attribute__((target("avx512f,avx512dq,avx512vl,avx2,fma"))) void Avx512WeighAnyPower(
    const double* q, int n, const GuardArgs& g, double* w) {
    for (int i = 0; i < n; i += 8) {
        const __mmask8 live = n - i >= 8 ? 0xFF : static_cast<__mmask8>((1u << (n - i)) - 1);
        _mm512_mask_storeu_pd(w + i, live,
                              AnyPowerWeigh8(_mm512_maskz_loadu_pd(live, q + i), Broadcast(g)));
    }
}
