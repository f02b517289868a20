// The row kernels for processors with AVX-512: eight pixels at a time.
#include <immintrin.h>

#include "colour_lanes.h"
#include "row_kernels.h"
#include "sample.h"
#include "weight_power_avx512.h"

namespace {
#define AVX512_TARGET __attribute__((target("avx512f,avx512dq,avx512vl,avx2,fma")))

// ProposeInKernel (proposal.h) for the eight pixels X of row y, with the doubles of
// each lane the scalar one's; RowTerms holds what a pair and row share. proven gets
// the lanes whose quotient v / len was proven.
struct Proposal8 {
    __m512d dist, xpx, xpy;
    __mmask8 proven;
};

struct RowTerms {
    double eyDpy, eyNpy;
    // len 2^-53, exact where len >= 2^-900; 0 (nothing proven) for a shorter line.
    double halfUlpLen;
};

template <bool Ends>
AVX512_TARGET inline Proposal8 Propose8(const PairTerms& t, const RowTerms& r, __m512d X,
                                        double y) {
    const __m512d ex = _mm512_sub_pd(X, _mm512_set1_pd(t.ppx));
    const __m512d u = _mm512_mul_pd(
        _mm512_add_pd(_mm512_mul_pd(ex, _mm512_set1_pd(t.dpx)), _mm512_set1_pd(r.eyDpy)),
        _mm512_set1_pd(t.invSq));
    const __m512d v = _mm512_mul_pd(
        _mm512_add_pd(_mm512_mul_pd(ex, _mm512_set1_pd(t.npx)), _mm512_set1_pd(r.eyNpy)),
        _mm512_set1_pd(t.invMag));
    Proposal8 out;
    out.dist = _mm512_abs_pd(v);
    if constexpr (Ends) {
        const __mmask8 before = _mm512_cmp_pd_mask(u, _mm512_setzero_pd(), _CMP_LT_OQ);
        const __mmask8 beyond = _mm512_cmp_pd_mask(u, _mm512_set1_pd(1.0), _CMP_GT_OQ);
        const __m512d endx = _mm512_sub_pd(
            _mm512_mask_blend_pd(before, _mm512_set1_pd(t.qpx), _mm512_set1_pd(t.ppx)), X);
        const __m512d endy = _mm512_sub_pd(
            _mm512_mask_blend_pd(before, _mm512_set1_pd(t.qpy), _mm512_set1_pd(t.ppy)),
            _mm512_set1_pd(y));
        const __m512d toEnd = _mm512_maskz_sqrt_pd(
            0xFF, _mm512_add_pd(_mm512_mul_pd(endx, endx), _mm512_mul_pd(endy, endy)));
        out.dist = _mm512_mask_mov_pd(out.dist, before | beyond, toEnd);
    }
    // QuotientByReciprocal(v, len, invLen), with one change: a quotient that is a
    // power of two is left unproven (its X' is computed the plain way), so that the
    // bound is always half an ulp times len, binade r.halfUlpLen.
    const __m512d len = _mm512_set1_pd(t.len), invLen = _mm512_set1_pd(t.invLen);
    const __m512d y0 = _mm512_mul_pd(v, invLen);
    const __m512d vl = _mm512_fmadd_pd(_mm512_fnmadd_pd(y0, len, v), invLen, y0);
    const __m512d rem = _mm512_fnmadd_pd(vl, len, v);
    const __m512d binade =
        FromBits(_mm512_and_si512(Bits(vl), _mm512_set1_epi64(0x7FF0000000000000ll)));
    out.proven =
        _mm512_cmp_pd_mask(_mm512_abs_pd(rem), _mm512_mul_pd(binade, _mm512_set1_pd(r.halfUlpLen)),
                           _CMP_LT_OQ) &
        _mm512_cmp_pd_mask(_mm512_abs_pd(vl), binade, _CMP_NEQ_UQ) &
        _mm512_cmp_pd_mask(binade, _mm512_set1_pd(0x1p-900), _CMP_GT_OQ);
    out.xpx =
        _mm512_add_pd(_mm512_add_pd(_mm512_set1_pd(t.px), _mm512_mul_pd(u, _mm512_set1_pd(t.dx))),
                      _mm512_mul_pd(vl, _mm512_set1_pd(t.nx)));
    out.xpy =
        _mm512_add_pd(_mm512_add_pd(_mm512_set1_pd(t.py), _mm512_mul_pd(u, _mm512_set1_pd(t.dy))),
                      _mm512_mul_pd(vl, _mm512_set1_pd(t.ny)));
    return out;
}

// The sums of eight pixels with their weights c where taken is set, +0 elsewhere
// (pow's weight is added later), and the lanes not taken marked in out.lanes.
AVX512_TARGET inline void AddTaken(const GuardedRowOut& out, int x, __m512d c, __mmask8 taken,
                                   __m512d xpx, __m512d xpy) {
    out.lanes[x / 8] = static_cast<std::uint8_t>(~taken);
    const __m512d w = _mm512_maskz_mov_pd(taken, c);
    _mm512_storeu_pd(out.wsum + x, _mm512_add_pd(_mm512_loadu_pd(out.wsum + x), w));
    _mm512_storeu_pd(out.accx + x,
                     _mm512_add_pd(_mm512_loadu_pd(out.accx + x), _mm512_mul_pd(w, xpx)));
    _mm512_storeu_pd(out.accy + x,
                     _mm512_add_pd(_mm512_loadu_pd(out.accy + x), _mm512_mul_pd(w, xpy)));
}

// WeighGuardedSpan (row_kernels.h) eight pixels at a time, from and to multiples of
// eight: each lane sees the scalar span's operations in the same order. The guard
// of any exponent, which is long, weighs in a second pass over the span's bases.
// Where the pair's bases are known to lie within the guard's range, its range test
// is left out (CheckRange false).
template <class Guard, bool Ends>
struct Avx512Span {
    template <bool CheckRange>
    [[gnu::always_inline]] AVX512_TARGET static inline void Weigh(const PairTerms& t, double y,
                                                                  double a, const GuardArgs& g,
                                                                  int from, int to,
                                                                  const double* xs,
                                                                  const GuardedRowOut& out) {
        const double ey = y - t.ppy;
        const RowTerms r{ey * t.dpy, ey * t.npy, t.len >= 0x1p-900 ? t.len * 0x1p-53 : 0.0};
        const GuardArgs8 args = BroadcastGuard<Guard>(g);
        constexpr bool twoPasses = Guard8<Guard>::UsesAny;
        for (int x = from; x < to; x += 8) {
            const Proposal8 pr = Propose8<Ends>(t, r, _mm512_loadu_pd(xs + x), y);
            const __m512d q =
                _mm512_div_pd(_mm512_set1_pd(t.lenPow), _mm512_add_pd(_mm512_set1_pd(a), pr.dist));
            out.quotientLanes[x / 8] = static_cast<std::uint8_t>(~pr.proven);
            _mm512_storeu_pd(out.q + x, q);
            _mm512_storeu_pd(out.xpx + x, pr.xpx);
            _mm512_storeu_pd(out.xpy + x, pr.xpy);
            if constexpr (!twoPasses) {
                __mmask8 accepted;
                const __m512d c = Guard8<Guard>::template Weigh<CheckRange>(q, args, accepted);
                CheckTaken8(q, c, accepted & pr.proven, g.b);
                AddTaken(out, x, c, accepted & pr.proven, pr.xpx, pr.xpy);
            }
        }
        if constexpr (twoPasses) {
            for (int x = from; x < to; x += 8) {
                const __m512d q = _mm512_loadu_pd(out.q + x);
                const __mmask8 proven = static_cast<__mmask8>(~out.quotientLanes[x / 8]);
                __mmask8 accepted;
                const __m512d c = Guard8<Guard>::template Weigh<CheckRange>(q, args, accepted);
                CheckTaken8(q, c, accepted & proven, g.b);
                AddTaken(out, x, c, accepted & proven, _mm512_loadu_pd(out.xpx + x),
                         _mm512_loadu_pd(out.xpy + x));
            }
        }
    }

    [[gnu::noinline]] AVX512_TARGET static void Run(const PairTerms& pair, double y, double a,
                                                    const GuardArgs& g, int from, int to,
                                                    const double* xs, const GuardedRowOut& o) {
        // Copies, so that the compiler knows that no store of the loop changes them.
        const PairTerms t = pair;
        const GuardedRowOut out = o;
        if (Guard8<Guard>::InRange(g))
            Weigh<false>(t, y, a, g, from, to, xs, out);
        else
            Weigh<true>(t, y, a, g, from, to, xs, out);
    }
};
}  // namespace

GuardedRow Avx512GuardedRow(PowerShortcut s) {
    return GuardedRowOfBuild<Avx512Span, true>(s);
}

namespace {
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

namespace {
template <class Guard>
AVX512_TARGET void WeighAll(const double* q, int n, const GuardArgs& g, double* w) {
    const GuardArgs8 args = BroadcastGuard<Guard>(g);
    for (int i = 0; i < n; i += 8) {
        const __mmask8 live = n - i >= 8 ? 0xFF : static_cast<__mmask8>((1u << (n - i)) - 1);
        __mmask8 accepted;
        const __m512d c =
            Guard8<Guard>::template Weigh<true>(_mm512_maskz_loadu_pd(live, q + i), args, accepted);
        _mm512_mask_storeu_pd(w + i, live,
                              _mm512_mask_mov_pd(FromBits(_mm512_set1_epi64(-1)), accepted, c));
    }
}
}  // namespace

void Avx512WeighGuard(PowerShortcut s, const double* q, int n, const GuardArgs& g, double* w) {
    WithGuard<true>(
        s,
        [&]<class Guard>(Guard*) {
            WeighAll<Guard>(q, n, g, w);
            return 0;
        },
        0);
}
