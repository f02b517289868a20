// The tiled row kernel for processors with AVX-512: sixteen pixels at a time, two
// registers wide, through every pair, with their sums in registers (RowTiles,
// row_kernels.h). The guards are weight_power_avx512.h's; everything else follows
// the AVX2 tiles operation by operation, eight lanes where those have four.
#include <immintrin.h>

#include "row_kernels.h"
#include "row_tiles.h"
#include "weight_power_avx512.h"

namespace {
#define TILES_AVX512 ANY_POWER_AVX512

// Propose (proposal.h) for eight pixels X of the row, each lane with the scalar one's
// operations in its order; with Ends false for pixels beside the line, where no end is
// measured (ProposeInKernel).
struct TileProposal {
    __m512d dist, xpx, xpy;
};

template <bool Ends>
TILES_AVX512 inline TileProposal ProposeTile(const TilePair& p, __m512d X) {
    const PairTerms& t = p.terms;
    const __m512d ex = Sub(X, Set(t.ppx));
    const __m512d u = Mul(Add(Mul(ex, Set(t.dpx)), Set(p.eyDpy)), Set(t.invSq));
    const __m512d v = Mul(Add(Mul(ex, Set(t.npx)), Set(p.eyNpy)), Set(t.invMag));
    TileProposal out;
    out.dist = _mm512_abs_pd(v);
    if constexpr (Ends) {
        const __mmask8 before = _mm512_cmp_pd_mask(u, _mm512_setzero_pd(), _CMP_LT_OQ);
        const __mmask8 beyond = _mm512_cmp_pd_mask(u, Set(1.0), _CMP_GT_OQ);
        const __m512d endx = Sub(_mm512_mask_blend_pd(before, Set(t.qpx), Set(t.ppx)), X);
        // (P'y - y)^2 or (Q'y - y)^2: the same for the whole row.
        const __m512d endy2 = _mm512_mask_blend_pd(before, Set(p.endQ2), Set(p.endP2));
        const __m512d toEnd = _mm512_maskz_sqrt_pd(0xFF, Add(Mul(endx, endx), endy2));
        out.dist = _mm512_mask_blend_pd(before | beyond, out.dist, toEnd);
    }
    const __m512d vl = _mm512_div_pd(v, Set(t.len));
    out.xpx = Add(Add(Set(t.px), Mul(u, Set(t.dx))), Mul(vl, Set(t.nx)));
    out.xpy = Add(Add(Set(t.py), Mul(u, Set(t.dy))), Mul(vl, Set(t.ny)));
    return out;
}

// A tile is two registers of eight pixels, whose work interleaves; a row whose width is
// an odd multiple of eight ends with a tile of one.
constexpr int MostVectors = 2;

// A tile's weights and proposals for one pair. Where the guard could not prove its
// weight, w holds the base q until pow's weight takes its place.
struct TileSlot {
    __m512d w[MostVectors], xpx[MostVectors], xpy[MostVectors];
};

// One pair's weights and proposals for the tile's V registers of pixels X; returns the
// lanes whose weight the guard proved.
template <class Guard, bool CheckRange, bool Ends, int V>
[[gnu::always_inline]] TILES_AVX512 inline unsigned WeighTile(const TilePair& p, double a, double b,
                                                              const __m512d* X, TileSlot& out) {
    GuardArgs8 margins;
    margins.inner = Set(p.inner * 0x1p-52);
    margins.atPowerOfTwo = Set(p.atPowerOfTwo * 0x1p-52);
    unsigned taken = 0;
    for (int h = 0; h < V; ++h) {
        const TileProposal pr = ProposeTile<Ends>(p, X[h]);
        const __m512d q = _mm512_div_pd(Set(p.terms.lenPow), Add(Set(a), pr.dist));
        __mmask8 accepted;
        const __m512d c = Guard8<Guard>::template Weigh<CheckRange>(q, margins, accepted);
        CheckTaken8(q, c, accepted, b);
        taken |= unsigned{accepted} << (8 * h);
        out.w[h] = _mm512_mask_blend_pd(accepted, q, c);
        out.xpx[h] = pr.xpx;
        out.xpy[h] = pr.xpy;
    }
    return taken;
}

// One tile of V registers at pixel x in three passes: the pairs' weights and proposals
// into slots, pow's weights for the lanes that need them, and the sums over the pairs
// in order, held in registers.
template <class Guard, bool CheckRange, int V>
TILES_AVX512 void WeighTile(const TilePair* pairs, int count, double a, double b, int x,
                            const double* xs, TileSlot* slots, TileFlag* flags, double* wsum,
                            double* accx, double* accy) {
    constexpr int width = 8 * V;
    constexpr unsigned allLanes = (1u << width) - 1;
    __m512d X[V];
    for (int h = 0; h < V; ++h) X[h] = _mm512_loadu_pd(xs + x + 8 * h);
    int flagged = 0;
    for (int i = 0; i < count; ++i) {
        const TilePair& p = pairs[i];
        // Beside the line no end is measured.
        const unsigned taken = x >= p.first && x + width <= p.last
                                   ? WeighTile<Guard, CheckRange, false, V>(p, a, b, X, slots[i])
                                   : WeighTile<Guard, CheckRange, true, V>(p, a, b, X, slots[i]);
        flags[flagged] = {i, ~taken & allLanes};
        flagged += taken != allLanes;
    }
    if (flagged > 0) SettleFlagged(flags, flagged, b, slots);
    __m512d sum[V], sumx[V], sumy[V];
    for (int h = 0; h < V; ++h) sum[h] = sumx[h] = sumy[h] = _mm512_setzero_pd();
    for (int i = 0; i < count; ++i) {
        const TileSlot& w = slots[i];
        for (int h = 0; h < V; ++h) {
            sum[h] = Add(sum[h], w.w[h]);
            sumx[h] = Add(sumx[h], Mul(w.w[h], w.xpx[h]));
            sumy[h] = Add(sumy[h], Mul(w.w[h], w.xpy[h]));
        }
    }
    for (int h = 0; h < V; ++h) {
        _mm512_storeu_pd(wsum + x + 8 * h, sum[h]);
        _mm512_storeu_pd(accx + x + 8 * h, sumx[h]);
        _mm512_storeu_pd(accy + x + 8 * h, sumy[h]);
    }
}

template <class Guard, bool CheckRange>
void WeighTiles(const TilePair* pairs, int count, double a, double b, int width, const double* xs,
                TileScratch& scratch, double* wsum, double* accx, double* accy) {
    auto* slots = reinterpret_cast<TileSlot*>(scratch.Slots(count, sizeof(TileSlot)));
    auto* flags = reinterpret_cast<TileFlag*>(scratch.Flags(count, sizeof(TileFlag)));
    int x = 0;
    for (; x + 16 <= width; x += 16)
        WeighTile<Guard, CheckRange, 2>(pairs, count, a, b, x, xs, slots, flags, wsum, accx, accy);
    if (x < width)
        WeighTile<Guard, CheckRange, 1>(pairs, count, a, b, x, xs, slots, flags, wsum, accx, accy);
}

template <class Guard>
void WeighTilesOf(const TilePair* pairs, int count, double a, double b, int width, const double* xs,
                  TileScratch& scratch, double* wsum, double* accx, double* accy) {
    bool inRange = true;
    for (int i = 0; i < count && inRange; ++i) {
        GuardArgs bounds{};
        bounds.baseLow = pairs[i].baseLow;
        bounds.baseHigh = pairs[i].baseHigh;
        inRange = Guard8<Guard>::InRange(bounds);
    }
    if (inRange)
        WeighTiles<Guard, false>(pairs, count, a, b, width, xs, scratch, wsum, accx, accy);
    else
        WeighTiles<Guard, true>(pairs, count, a, b, width, xs, scratch, wsum, accx, accy);
}
}  // namespace

RowTiles Avx512RowTiles(PowerShortcut s) {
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
