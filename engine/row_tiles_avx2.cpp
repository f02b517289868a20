// The tiled row kernel for processors with AVX2 and FMA: eight pixels at a time
// through every pair, with their sums in registers (RowTiles, row_kernels.h).
#include <immintrin.h>

#include "row_kernels.h"
#include "row_tiles.h"

namespace {
#define AVX2_TARGET __attribute__((target("avx2,fma")))

AVX2_TARGET inline __m256d Set(double v) {
    return _mm256_set1_pd(v);
}

AVX2_TARGET inline __m256d Abs(__m256d v) {
    return _mm256_andnot_pd(Set(-0.0), v);
}

// 2^e for |v| in 2^e .. 2^(e + 1), as the scalar code takes it from the bits.
AVX2_TARGET inline __m256d Binade(__m256d v) {
    return _mm256_and_pd(v, _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FF0000000000000ll)));
}

// Within (pow_bound.h) in each lane: false for NaN.
AVX2_TARGET inline __m256d Within4(__m256d q, double lo, double hi) {
    return _mm256_and_pd(_mm256_cmp_pd(q, Set(lo), _CMP_GT_OQ),
                         _mm256_cmp_pd(q, Set(hi), _CMP_LT_OQ));
}

// A guard's margins in every lane, times 2^-52 (MarginAround's factor).
struct Margins4 {
    __m256d inner, atPowerOfTwo;
};

AVX2_TARGET inline Margins4 ScaledMargins(double inner, double atPowerOfTwo) {
    return {_mm256_set1_pd(inner * 0x1p-52), _mm256_set1_pd(atPowerOfTwo * 0x1p-52)};
}

// MarginAround (pow_bound.h) in each lane. For the c a guard can accept (normal, in
// its range), binade (m 2^-52) is the same exact product as (binade m) 2^-52; where it
// cannot, the range test rejects the lane whatever the margin.
AVX2_TARGET inline __m256d MarginAround4(__m256d c, const Margins4& m) {
    const __m256d binade = Binade(c);
    return _mm256_mul_pd(
        binade, _mm256_blendv_pd(m.inner, m.atPowerOfTwo, _mm256_cmp_pd(c, binade, _CMP_EQ_OQ)));
}

// The guards of weight_power.h for four bases: each lane sees the scalar guard's
// operations in its order, so Weigh gives its candidate and accepted (all bits set
// or none) where the scalar guard accepts. Without CheckRange every base is known to
// lie within the guard's range, Low .. High.
template <class Guard>
struct Guard4;

template <>
struct Guard4<SquareGuard<true>> {
    static constexpr double Low = 0x1p-46, High = 0x1p46;
    template <bool CheckRange>
    AVX2_TARGET static __m256d Weigh(__m256d q, const Margins4& m, __m256d& accepted) {
        const __m256d hi = _mm256_mul_pd(q, q);
        const __m256d err = _mm256_fmsub_pd(q, q, hi);
        accepted = _mm256_cmp_pd(Abs(err), MarginAround4(hi, m), _CMP_LT_OQ);
        if constexpr (CheckRange) accepted = _mm256_and_pd(accepted, Within4(q, Low, High));
        return hi;
    }
};

template <>
struct Guard4<IdentityGuard> {
    static constexpr double Low = 0x1p-92, High = 0x1p92;
    template <bool CheckRange>
    AVX2_TARGET static __m256d Weigh(__m256d q, const Margins4&, __m256d& accepted) {
        accepted = CheckRange ? Within4(q, Low, High) : _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
        return q;
    }
};

template <>
struct Guard4<RootGuard> {
    static constexpr double Low = 0x1p-184, High = 0x1p184;
    template <bool CheckRange>
    AVX2_TARGET static __m256d Weigh(__m256d q, const Margins4& m, __m256d& accepted) {
        const __m256d s = _mm256_sqrt_pd(q);
        const __m256d r = _mm256_fnmadd_pd(s, s, q);
        // RoundsToQuotient(s, r, 2 s, margin)
        accepted = _mm256_cmp_pd(
            Abs(r), _mm256_mul_pd(MarginAround4(s, m), _mm256_mul_pd(Set(2.0), s)), _CMP_LT_OQ);
        if constexpr (CheckRange) accepted = _mm256_and_pd(accepted, Within4(q, Low, High));
        return s;
    }
};

template <>
struct Guard4<RootCubeGuard> {
    static constexpr double Low = 0x1p-61, High = 0x1p61;
    template <bool CheckRange>
    AVX2_TARGET static __m256d Weigh(__m256d q, const Margins4& m, __m256d& accepted) {
        const __m256d s = _mm256_sqrt_pd(q);
        const __m256d h = _mm256_mul_pd(q, s);
        const __m256d e =
            _mm256_add_pd(_mm256_fmsub_pd(q, s, h),
                          _mm256_mul_pd(_mm256_mul_pd(Set(0.5), s), _mm256_fnmadd_pd(s, s, q)));
        const __m256d c = _mm256_add_pd(h, e);
        accepted = _mm256_cmp_pd(Abs(_mm256_add_pd(_mm256_sub_pd(h, c), e)), MarginAround4(c, m),
                                 _CMP_LT_OQ);
        if constexpr (CheckRange) accepted = _mm256_and_pd(accepted, Within4(q, Low, High));
        return c;
    }
};

// Propose (proposal.h) for four pixels X of the row, each lane with the scalar one's
// operations in its order; with Ends false for pixels beside the line, where no end is
// measured (ProposeInKernel). v / len is divided: here that costs less than the
// reciprocal and its proof.
struct Proposal4 {
    __m256d dist, xpx, xpy;
};

template <bool Ends>
AVX2_TARGET inline Proposal4 Propose4(const TilePair& p, __m256d X) {
    const PairTerms& t = p.terms;
    const __m256d ex = _mm256_sub_pd(X, Set(t.ppx));
    const __m256d u =
        _mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(ex, Set(t.dpx)), Set(p.eyDpy)), Set(t.invSq));
    const __m256d v =
        _mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(ex, Set(t.npx)), Set(p.eyNpy)), Set(t.invMag));
    Proposal4 out;
    out.dist = Abs(v);
    if constexpr (Ends) {
        const __m256d before = _mm256_cmp_pd(u, _mm256_setzero_pd(), _CMP_LT_OQ);
        const __m256d beyond = _mm256_cmp_pd(u, Set(1.0), _CMP_GT_OQ);
        const __m256d endx = _mm256_sub_pd(_mm256_blendv_pd(Set(t.qpx), Set(t.ppx), before), X);
        // (P'y - y)^2 or (Q'y - y)^2: the same for the whole row.
        const __m256d endy2 = _mm256_blendv_pd(Set(p.endQ2), Set(p.endP2), before);
        const __m256d toEnd = _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(endx, endx), endy2));
        out.dist = _mm256_blendv_pd(out.dist, toEnd, _mm256_or_pd(before, beyond));
    }
    const __m256d vl = _mm256_div_pd(v, Set(t.len));
    out.xpx = _mm256_add_pd(_mm256_add_pd(Set(t.px), _mm256_mul_pd(u, Set(t.dx))),
                            _mm256_mul_pd(vl, Set(t.nx)));
    out.xpy = _mm256_add_pd(_mm256_add_pd(Set(t.py), _mm256_mul_pd(u, Set(t.dy))),
                            _mm256_mul_pd(vl, Set(t.ny)));
    return out;
}

// The vectors of four pixels a tile has.
constexpr int TileVectors = 2;
constexpr int TileWidth = 4 * TileVectors;
constexpr unsigned AllLanes = (1u << TileWidth) - 1;

// A tile's weights and proposals for one pair. Where the guard could not prove its
// weight, w holds the base q until pow's weight takes its place.
struct TileSlot {
    __m256d w[TileVectors], xpx[TileVectors], xpy[TileVectors];
};

// The checking build compares each weight a guard gave with pow.
AVX2_TARGET inline void Check([[maybe_unused]] __m256d q, [[maybe_unused]] __m256d w,
                              [[maybe_unused]] unsigned taken, [[maybe_unused]] double b) {
#ifdef LINTROPE_CHECK_WEIGHTS
    alignas(32) double qs[4], ws[4];
    _mm256_store_pd(qs, q);
    _mm256_store_pd(ws, w);
    for (int i = 0; i < 4; ++i)
        if ((taken >> i) & 1) CheckAcceptedWeight(qs[i], b, ws[i]);
#endif
}

// One pair's weights and proposals for the tile's pixels X; returns the lanes whose
// weight the guard proved.
template <class Guard, bool CheckRange, bool Ends>
[[gnu::always_inline]] AVX2_TARGET inline unsigned WeighTile(const TilePair& p, double a, double b,
                                                             const __m256d* X, TileSlot& out) {
    const Margins4 margins = ScaledMargins(p.inner, p.atPowerOfTwo);
    unsigned taken = 0;
    for (int h = 0; h < TileVectors; ++h) {
        const Proposal4 pr = Propose4<Ends>(p, X[h]);
        const __m256d q = _mm256_div_pd(Set(p.terms.lenPow), _mm256_add_pd(Set(a), pr.dist));
        __m256d accepted;
        const __m256d c = Guard4<Guard>::template Weigh<CheckRange>(q, margins, accepted);
        const unsigned lanes = static_cast<unsigned>(_mm256_movemask_pd(accepted));
        Check(q, c, lanes, b);
        taken |= lanes << (4 * h);
        out.w[h] = _mm256_blendv_pd(q, c, accepted);
        out.xpx[h] = pr.xpx;
        out.xpy[h] = pr.xpy;
    }
    return taken;
}

// Each tile in three passes: the pairs' weights and proposals into slots, pow's
// weights for the lanes that need them, and the sums over the pairs in order, held
// in registers.
template <class Guard, bool CheckRange>
AVX2_TARGET void WeighTiles(const TilePair* pairs, int count, double a, double b, int width,
                            const double* xs, TileScratch& scratch, double* wsum, double* accx,
                            double* accy) {
    auto* slots = reinterpret_cast<TileSlot*>(scratch.Slots(count, sizeof(TileSlot)));
    auto* flags = reinterpret_cast<TileFlag*>(scratch.Flags(count, sizeof(TileFlag)));
    for (int x = 0; x < width; x += TileWidth) {
        __m256d X[TileVectors];
        for (int h = 0; h < TileVectors; ++h) X[h] = _mm256_loadu_pd(xs + x + 4 * h);
        int flagged = 0;
        for (int i = 0; i < count; ++i) {
            const TilePair& p = pairs[i];
            // Beside the line no end is measured.
            const unsigned taken = x >= p.first && x + TileWidth <= p.last
                                       ? WeighTile<Guard, CheckRange, false>(p, a, b, X, slots[i])
                                       : WeighTile<Guard, CheckRange, true>(p, a, b, X, slots[i]);
            flags[flagged] = {i, ~taken & AllLanes};
            flagged += taken != AllLanes;
        }
        if (flagged > 0) SettleFlagged(flags, flagged, b, slots);
        __m256d sum[TileVectors], sumx[TileVectors], sumy[TileVectors];
        for (int h = 0; h < TileVectors; ++h) sum[h] = sumx[h] = sumy[h] = _mm256_setzero_pd();
        for (int i = 0; i < count; ++i) {
            const TileSlot& w = slots[i];
            for (int h = 0; h < TileVectors; ++h) {
                sum[h] = _mm256_add_pd(sum[h], w.w[h]);
                sumx[h] = _mm256_add_pd(sumx[h], _mm256_mul_pd(w.w[h], w.xpx[h]));
                sumy[h] = _mm256_add_pd(sumy[h], _mm256_mul_pd(w.w[h], w.xpy[h]));
            }
        }
        for (int h = 0; h < TileVectors; ++h) {
            _mm256_storeu_pd(wsum + x + 4 * h, sum[h]);
            _mm256_storeu_pd(accx + x + 4 * h, sumx[h]);
            _mm256_storeu_pd(accy + x + 4 * h, sumy[h]);
        }
    }
}

template <class Guard>
void WeighTilesOf(const TilePair* pairs, int count, double a, double b, int width, const double* xs,
                  TileScratch& scratch, double* wsum, double* accx, double* accy) {
    bool inRange = true;
    for (int i = 0; i < count; ++i)
        inRange = inRange && pairs[i].baseLow > Guard4<Guard>::Low &&
                  pairs[i].baseHigh < Guard4<Guard>::High;
    if (inRange)
        WeighTiles<Guard, false>(pairs, count, a, b, width, xs, scratch, wsum, accx, accy);
    else
        WeighTiles<Guard, true>(pairs, count, a, b, width, xs, scratch, wsum, accx, accy);
}

template <class Guard>
AVX2_TARGET void WeighAll4(const double* q, int n, const GuardArgs& g, double* w) {
    for (int i = 0; i < n; i += 4) {
        double in[4] = {1, 1, 1, 1};
        alignas(32) double out[4];
        for (int k = 0; k < 4 && i + k < n; ++k) in[k] = q[i + k];
        __m256d accepted;
        const __m256d c = Guard4<Guard>::template Weigh<true>(
            _mm256_loadu_pd(in), ScaledMargins(g.margin.inner, g.margin.atPowerOfTwo), accepted);
        // AcceptIf's mark where the guard did not accept.
        _mm256_store_pd(
            out,
            _mm256_or_pd(c, _mm256_xor_pd(accepted, _mm256_castsi256_pd(_mm256_set1_epi64x(-1)))));
        for (int k = 0; k < 4 && i + k < n; ++k) w[i + k] = out[k];
    }
}
}  // namespace

RowTiles Avx2RowTiles(PowerShortcut s) {
    switch (s) {
        case PowerShortcut::Square:
            return WeighTilesOf<SquareGuard<true>>;
        case PowerShortcut::Identity:
            return WeighTilesOf<IdentityGuard>;
        case PowerShortcut::Root:
            return WeighTilesOf<RootGuard>;
        case PowerShortcut::RootCube:
            return WeighTilesOf<RootCubeGuard>;
        default:
            return nullptr;
    }
}

bool Avx2WeighGuard(PowerShortcut s, const double* q, int n, const GuardArgs& g, double* w) {
    switch (s) {
        case PowerShortcut::Square:
            WeighAll4<SquareGuard<true>>(q, n, g, w);
            return true;
        case PowerShortcut::Identity:
            WeighAll4<IdentityGuard>(q, n, g, w);
            return true;
        case PowerShortcut::Root:
            WeighAll4<RootGuard>(q, n, g, w);
            return true;
        case PowerShortcut::RootCube:
            WeighAll4<RootCubeGuard>(q, n, g, w);
            return true;
        default:
            return false;
    }
}
