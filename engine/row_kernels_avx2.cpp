// The row kernels for processors with AVX2 and FMA: four pixels at a time.
#include <immintrin.h>

#include "colour_lanes.h"
#include "row_kernels.h"
#include "sample.h"
#include "weight_power_any_avx2.h"

namespace {
// A struct rather than a function template, because the guard of any exponent needs a partial
// specialisation and GuardedRowOfBuild takes a class template whose Run it can name.
template <class Guard, bool Ends>
struct Avx2Span {
    __attribute__((target("avx2,fma"), noinline)) static void Run(const PairTerms& t, double y,
                                                                  double a, const GuardArgs& g,
                                                                  int from, int to,
                                                                  const double* xs,
                                                                  const GuardedRowOut& out) {
        // WeighGuardedSpan is always inlined, so its loop is compiled here with Run's AVX2 and FMA
        // target.
        WeighGuardedSpan<Guard, Ends>(t, y, a, g, from, to, xs, out.mark, out.q, out.xpx, out.xpy,
                                      out.wsum, out.accx, out.accy);
    }
};

// The guard of any exponent weighs four bases at once (weight_power_any_avx2.h), in a
// pass of its own between the proposals and the sums.
template <bool Ends>
struct Avx2Span<AnyPowerGuard, Ends> {
    __attribute__((target("avx2,fma"), noinline)) static void Run(const PairTerms& t, double y,
                                                                  double a, const GuardArgs& g,
                                                                  int from, int to,
                                                                  const double* xs,
                                                                  const GuardedRowOut& out) {
        ProposeSpan<Ends>(t, y, a, from, to, xs, out.mark, out.q, out.xpx, out.xpy);
        for (int x = from; x < to; x += 4) {  // from and to are multiples of eight
            // Loaded before the store below overwrites it. ProposeSpan left either 0 or the
            // quotient's NaN here, so comparing the lane with itself finds exactly the unproven
            // ones; they are weighed too, but the blend drops that result.
            const __m256d marked = _mm256_loadu_pd(out.mark + x);
            const __m256d weighed = any_power_avx2::Weigh4(_mm256_loadu_pd(out.q + x), g);
            // Where the quotient was not proven its mark stays.
            _mm256_storeu_pd(
                out.mark + x,
                _mm256_blendv_pd(weighed, marked, _mm256_cmp_pd(marked, marked, _CMP_UNORD_Q)));
        }
        // Runs last because it needs the final marks: a NaN of either kind adds 0 here and stays
        // in mark for the caller, who adds pow's weight.
        AddGuardedSpan(g.b, from, to, out.mark, out.q, out.xpx, out.xpy, out.wsum, out.accx,
                       out.accy);
    }
};
}  // namespace

__attribute__((target("avx2,fma"))) void Avx2WeighAnyPower(const double* q, int n,
                                                           const GuardArgs& g, double* w) {
    for (int i = 0; i < n; i += 4) {
        // The last group may be short: with n = 6 the second round fills two lanes from q and
        // leaves 1 in the others, so nothing past q + n is read or past w + n written.
        double in[4] = {1, 1, 1, 1}, result[4];
        for (int k = 0; k < 4 && i + k < n; ++k) in[k] = q[i + k];
        _mm256_storeu_pd(result, any_power_avx2::Weigh4(_mm256_loadu_pd(in), g));
        for (int k = 0; k < 4 && i + k < n; ++k) w[i + k] = result[k];
    }
}

GuardedRow Avx2GuardedRow(PowerShortcut s) {
    return GuardedRowOfBuild<Avx2Span, true>(s);
}

namespace {
// The intrinsics can be inlined only into functions compiled for their instructions, so each
// helper carries the target itself. Callers must have made sure that the processor has both
// (RowKernelRuns).
#define AVX2_TARGET __attribute__((target("avx2,fma")))

// Eight 32-bit lanes from the low lanes of two four-lane halves.
AVX2_TARGET inline __m256i Join(__m128i lo, __m128i hi) {
    // The cast leaves the upper half undefined; the insert then fills it.
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

// BlendInRange (sample.h) of eight colour pairs, f for the lower four pixels in fLo
// and for the upper four in fHi.
AVX2_TARGET inline __m256i Blend8(__m256i c1, __m256i c2, __m256d fLo, __m256d fHi) {
    const __m256d one = _mm256_set1_pd(1.0);
    // The product and sum stay separate instructions, not an FMA, so that each rounds as in the
    // plain blend and all builds give the same colours.
    const __m256d gLo = _mm256_sub_pd(one, fLo), gHi = _mm256_sub_pd(one, fHi);
    __m256i result = _mm256_setzero_si256();
    for (int shift : ChannelShifts) {
        const __m256i a = ChannelOf(c1, shift), b = ChannelOf(c2, shift);
        const __m256d vLo =
            _mm256_add_pd(_mm256_mul_pd(fLo, _mm256_cvtepi32_pd(_mm256_castsi256_si128(a))),
                          _mm256_mul_pd(gLo, _mm256_cvtepi32_pd(_mm256_castsi256_si128(b))));
        const __m256d vHi =
            _mm256_add_pd(_mm256_mul_pd(fHi, _mm256_cvtepi32_pd(_mm256_extracti128_si256(a, 1))),
                          _mm256_mul_pd(gHi, _mm256_cvtepi32_pd(_mm256_extracti128_si256(b, 1))));
        // The conversion truncates towards zero: f = 0.25 over channels 201 and 100 gives 50.25 +
        // 75 = 125.25, stored as 125.
        result = _mm256_or_si256(
            result, PutChannel(Join(_mm256_cvttpd_epi32(vLo), _mm256_cvttpd_epi32(vHi)), shift));
    }
    return result;
}

// floor(v) where floor(v) lies within -1 .. last, else 0; ok has all bits set in
// the lanes where it does.
AVX2_TARGET inline __m256d FloorWithin(__m256d v, __m256d last, __m256d& ok) {
    const __m256d f = _mm256_round_pd(v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    // Ordered comparisons fail for a NaN, so it ends as 0 with ok clear. A floor of -1 is let
    // through because such a point, say -0.25, still has column or row 0 as its right or lower
    // neighbour.
    ok = _mm256_and_pd(_mm256_cmp_pd(f, _mm256_set1_pd(-1.0), _CMP_GE_OQ),
                       _mm256_cmp_pd(f, last, _CMP_LE_OQ));
    return _mm256_and_pd(f, ok);
}

// The pixels at the offsets where mask is set, with a value above every colour read
// as black, and black elsewhere.
AVX2_TARGET inline __m256i ReadColours(const SourceRaster& src, __m256i offset, __m256i mask) {
    // Lanes with a clear mask are not loaded at all and take the zero given first, so their
    // offsets may point outside the raster. The scale of 4 turns pixel offsets into bytes.
    const __m256i c = _mm256_mask_i32gather_epi32(
        _mm256_setzero_si256(), reinterpret_cast<const int*>(src.pixels), offset, mask, 4);
    const __m256i colour =
        _mm256_cmpeq_epi32(_mm256_and_si256(c, _mm256_set1_epi32(static_cast<int>(0xFF000000u))),
                           _mm256_setzero_si256());
    return _mm256_and_si256(c, colour);
}

// The colours at the eight points, as SampleAt gives them.
AVX2_TARGET inline __m256i Sample8(const SourceRaster& src, const double* sx, const double* sy) {
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d xLast = _mm256_set1_pd(src.width - 1.0), yLast = _mm256_set1_pd(src.height - 1.0);
    __m256d fx[2], fy[2];
    __m128i x0[2], y0[2];
    int inside = 0;
    // Doubles come four to a vector, so the eight points are prepared in two halves. fx and fy are
    // the weights of the left column and upper row: sx = 2.25 gives x0 = 2 and fx = 0.75. Lanes
    // that are not ok may hold any weight, even a NaN, since the last step clears them.
    for (int h = 0; h < 2; ++h) {
        const __m256d vx = _mm256_loadu_pd(sx + 4 * h), vy = _mm256_loadu_pd(sy + 4 * h);
        __m256d okx, oky;
        const __m256d fx0 = FloorWithin(vx, xLast, okx), fy0 = FloorWithin(vy, yLast, oky);
        inside |= _mm256_movemask_pd(_mm256_and_pd(okx, oky)) << (4 * h);
        x0[h] = _mm256_cvttpd_epi32(fx0);
        y0[h] = _mm256_cvttpd_epi32(fy0);
        fx[h] = _mm256_sub_pd(one, _mm256_sub_pd(vx, fx0));
        fy[h] = _mm256_sub_pd(one, _mm256_sub_pd(vy, fy0));
    }
    // Spreads the eight bits of inside into whole-lane masks: inside = 0x21 sets lanes 0 and 5.
    const __m256i bit = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    const __m256i ok = _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(inside), bit), bit);
    const __m256i x = Join(x0[0], x0[1]), y = Join(y0[0], y0[1]);
    const __m256i minus1 = _mm256_set1_epi32(-1);
    // FloorWithin already keeps x at or below width - 1, so the left column only needs x >= 0 and
    // the right one x + 1 < width. At x = -1 only the right column is read, at x = width - 1 only
    // the left.
    const __m256i left = _mm256_and_si256(ok, _mm256_cmpgt_epi32(x, minus1));
    const __m256i right =
        _mm256_and_si256(ok, _mm256_cmpgt_epi32(_mm256_set1_epi32(src.width - 1), x));
    // These leave out ok because each is combined below with left or right, which carry it.
    const __m256i top = _mm256_cmpgt_epi32(y, minus1);
    const __m256i bottom = _mm256_cmpgt_epi32(_mm256_set1_epi32(src.height - 1), y);
    const int stride = static_cast<int>(src.stride);
    // Computed in 32 bits, which holds only for rasters that pass OffsetsFit32; ChooseSampleRow
    // hands the others to PlainSampleRow.
    const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(y, _mm256_set1_epi32(stride)), x);
    const __m256i one32 = _mm256_set1_epi32(1), down = _mm256_set1_epi32(stride);
    const __m256i c00 = ReadColours(src, at, _mm256_and_si256(left, top));
    const __m256i c10 = ReadColours(src, _mm256_add_epi32(at, one32), _mm256_and_si256(right, top));
    const __m256i c01 =
        ReadColours(src, _mm256_add_epi32(at, down), _mm256_and_si256(left, bottom));
    const __m256i c11 = ReadColours(src, _mm256_add_epi32(at, _mm256_add_epi32(down, one32)),
                                    _mm256_and_si256(right, bottom));
    // Columns are blended first, then rows, and each blend truncates, so swapping the order could
    // change a channel.
    const __m256i upper = Blend8(c00, c10, fx[0], fx[1]);
    const __m256i lower = Blend8(c01, c11, fx[0], fx[1]);
    return _mm256_and_si256(ok, Blend8(upper, lower, fy[0], fy[1]));
}
}  // namespace

AVX2_TARGET void Avx2SampleRow(const SourceRaster& src, const double* sx, const double* sy, int n,
                               std::uint32_t* out) {
    int x = 0;
    for (; x + 8 <= n; x += 8)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), Sample8(src, sx + x, sy + x));
    // The remaining points, three of them for n = 19, go one by one through SampleAt, which keeps
    // the reads of sx and sy and the writes to out within n.
    for (; x < n; ++x) out[x] = SampleAt(src, sx[x], sy[x]);
}
