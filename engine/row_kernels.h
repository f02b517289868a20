#pragma once
// The row kernels: one pair's weighted proposals for a row of pixels, added to the
// row's sums, and the bilinear reads of a row, in one build per vector width. Which build runs is
// decided in one place (row_kernels.cpp); every build computes the same doubles, since each pixel
// sees the same operations in the same order and no build contracts or reorders.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "proposal.h"
#include "raster.h"
#include "weight_power.h"

// What a row kernel writes, one value per pixel of the row: the row's sums, and for
// every pixel the guard's mark (see WeighGuardedSpan) with the proposal's q and X'.
// A build that MarksLanes writes no marks but bits: bit x % 8 of lanes[x / 8] is set
// exactly where pixel x needs pow's weight, and of quotientLanes[x / 8] where its
// quotient was not proven, so that the marks need not be searched for.
struct GuardedRowOut {
    std::uint8_t* lanes;
    std::uint8_t* quotientLanes;
    double* mark;
    double* q;
    double* xpx;
    double* xpy;
    double* wsum;
    double* accx;
    double* accy;
};

// A row kernel for one guard (weight_power.h).
using GuardedRow = void (*)(const PairTerms& t, double y, double a, GuardArgs g, int width,
                            const double* xs, const GuardedRowOut& out);

// The mark of a pixel whose quotient v / len was not proven: its X' must be computed
// again the plain way. (A guard's own mark, AcceptIf's, has every bit set; for it q
// and X' are right.)
inline constexpr std::uint64_t QuotientMarkBits = 0xFFF8000000000001ull;

inline bool MarkedForQuotient(double mark) {
    return std::bit_cast<std::uint64_t>(mark) == QuotientMarkBits;
}

// The kernel builds; each needs the instructions its name says.
enum class RowKernel { Plain, Avx2, Avx512 };

bool RowKernelRuns(RowKernel k);
// Whether the guarded kernels of build k fill GuardedRowOut::lanes.
bool MarksLanes(RowKernel k);
const char* RowKernelName(RowKernel k);

// The widest build this processor runs, or the one SetRowKernel chose.
RowKernel ActiveRowKernel();
// For tests and benchmarks: run build k from now on (k must run here).
void SetRowKernel(RowKernel k);
void ResetRowKernel();

// The guarded kernel of build k for exponent b; nullptr when every weight needs pow.
GuardedRow ChooseGuardedRow(double b, RowKernel k);

// The guarded kernel of each build for shortcut s, or nullptr; the builds with an FMA
// serve every shortcut, the plain one only those that do without.
GuardedRow PlainGuardedRow(PowerShortcut s);
GuardedRow Avx2GuardedRow(PowerShortcut s);
GuardedRow Avx512GuardedRow(PowerShortcut s);

// The guard's arguments for pair t, from the run's g: the bounds on every base the
// kernels compute for it over the pixels x < columns and y < rows (where they are
// known), and the wider margin where those lie near 1 (row_kernels.cpp).
GuardArgs PairGuard(const PairTerms& t, double a, int columns, int rows, const GuardArgs& g);

// The tiled row kernels: eight pixels at a time through every pair of the row, their
// sums kept in registers from the first pair to the last, instead of one pass over the
// row per pair that reads and writes the sums each time. Each pixel still sees the
// pairs in order and the same operations, and a weight the guard cannot prove gets
// pow's before the next pair is added.
//
// A pair as the tiles see it: its terms, what it shares with the row (set per row),
// its guard's margin, and the bounds on its bases (PairGuard).
struct TilePair {
    PairTerms terms;
    double eyDpy, eyNpy;  // (y - P'y) D'y and (y - P'y) N'y of the row
    double endP2, endQ2;  // (P'y - y)^2 and (Q'y - y)^2 of the row
    int first, last;      // the pixels beside the line (BesideRun), in whole tiles
    double inner, atPowerOfTwo;
    double baseLow, baseHigh;
};

// Room a tiled kernel keeps between rows: a slot of each size per pair, 64-byte aligned.
class TileScratch {
public:
    void* Slots(int pairs, std::size_t size) { return Room(slots, pairs, size); }
    void* Flags(int pairs, std::size_t size) { return Room(flags, pairs, size); }

private:
    static void* Room(std::vector<std::max_align_t>& v, int pairs, std::size_t size) {
        const std::size_t bytes = static_cast<std::size_t>(std::max(pairs, 1)) * size + 64;
        if (v.size() * sizeof(std::max_align_t) < bytes)
            v.resize(bytes / sizeof(std::max_align_t) + 1);
        void* p = v.data();
        std::size_t space = v.size() * sizeof(std::max_align_t);
        return std::align(64, bytes - 64, p, space);
    }
    std::vector<std::max_align_t> slots, flags;
};

// The sums of the row's width pixels (a multiple of eight) over count pairs set for
// the row, with exponent b; xs[x] = x.
using RowTiles = void (*)(const TilePair* pairs, int count, double a, double b, int width,
                          const double* xs, TileScratch& scratch, double* wsum, double* accx,
                          double* accy);

// The tiled kernel of build k for exponent b, or nullptr where that build has none
// (the row is then weighed pair by pair), or tiles are off (SetRowTiles).
RowTiles ChooseRowTiles(double b, RowKernel k);
RowTiles Avx2RowTiles(PowerShortcut s);
RowTiles Avx512RowTiles(PowerShortcut s);
// For tests and benchmarks: whether the tiled kernels run where a build has them.
void SetRowTiles(bool on);

// The bilinear read (sample.h) of n points (sx[i], sy[i]) of src into out[i].
using SampleRow = void (*)(const SourceRaster& src, const double* sx, const double* sy, int n,
                           std::uint32_t* out);

// The sampler of build k for src; the vector builds index the raster with 32 bits
// and serve the rasters whose offsets fit (OffsetsFit32).
SampleRow ChooseSampleRow(RowKernel k, const SourceRaster& src);

void PlainSampleRow(const SourceRaster& src, const double* sx, const double* sy, int n,
                    std::uint32_t* out);
void Avx2SampleRow(const SourceRaster& src, const double* sx, const double* sy, int n,
                   std::uint32_t* out);
void Avx512SampleRow(const SourceRaster& src, const double* sx, const double* sy, int n,
                     std::uint32_t* out);

// For tests: w[i] = the guard of shortcut s weighing q[i] (AcceptIf's form), as the
// AVX-512 build weighs, eight bases at once.
void Avx512WeighGuard(PowerShortcut s, const double* q, int n, const GuardArgs& g, double* w);
// For tests: w[i] = the guard of shortcut s weighing q[i] (AcceptIf's form), as the
// AVX2 tiles weigh, four bases at once; false where the tiles have no guard for s.
bool Avx2WeighGuard(PowerShortcut s, const double* q, int n, const GuardArgs& g, double* w);
// For tests: w[i] = AnyPowerGuard::Weigh(q[i], g) as the AVX2 build weighs, four bases
// at once.
void Avx2WeighAnyPower(const double* q, int n, const GuardArgs& g, double* w);

// One pair's weighted proposals added to the row's sums at once, for an exponent
// that has a guard (weight_power.h). Where the guard cannot prove its weight, or
// the quotient v / len is not proven (QuotientByReciprocal), the pixel is marked
// and 0 is added for now (which changes no sum); the caller adds pow's weight right
// after, before the next pair, so every sum still sees the pairs in order. For that
// q and X' are kept for every pixel (storing them costs less than computing them
// again for the marked ones); where the quotient was not proven, X' is not the
// plain formula's and the mark says so. The pixels beside the line are done apart
// from the others, without measuring the ends.
// The span functions are always inlined: each build's span must compile them for
// its own instructions (a copy left apart runs the default build, with the guards'
// FMAs as library calls, several times slower).
template <class Guard, bool Ends, bool Fma = true>
[[gnu::always_inline]] inline void WeighGuardedSpan(
    const PairTerms& pair, double y, double a, const GuardArgs& args, int from, int to,
    const double* __restrict xs, double* __restrict mark, double* __restrict qs,
    double* __restrict xpx, double* __restrict xpy, double* __restrict wsum,
    double* __restrict accx, double* __restrict accy) {
    // Copies, so that the compiler knows that no store of the loop changes them.
    const PairTerms t = pair;
    const GuardArgs g = args;
    for (int x = from; x < to; ++x) {
        bool proven;
        const Proposal pr = ProposeInKernel<Ends, Fma>(t, xs[x], y, proven);
        const double q = t.lenPow / (a + pr.dist);
        // A NaN where pow must be asked, another where the quotient was not proven.
        const double guarded =
            Pick(proven, Guard::Weigh(q, g), std::bit_cast<double>(QuotientMarkBits));
#ifdef LINTROPE_CHECK_WEIGHTS
        if (guarded == guarded) CheckAcceptedWeight(q, g.b, guarded);
#endif
        const double w = KeepIf(guarded == guarded, guarded);
        mark[x] = guarded;
        qs[x] = q;
        xpx[x] = pr.xpx;
        xpy[x] = pr.xpy;
        wsum[x] = wsum[x] + w;
        accx[x] = accx[x] + w * pr.xpx;
        accy[x] = accy[x] + w * pr.xpy;
    }
}

// WeighGuardedSpan in three passes, for a build that weighs the bases of a span
// together in between: ProposeSpan keeps each pixel's q and X' and marks the
// pixels whose quotient was not proven; the build then puts its guard's result
// (the weight or AcceptIf's mark) into mark where no mark is yet; AddGuardedSpan
// adds the weights. Each pixel sees the same operations as in WeighGuardedSpan.
template <bool Ends>
[[gnu::always_inline]] inline void ProposeSpan(const PairTerms& pair, double y, double a, int from,
                                               int to, const double* __restrict xs,
                                               double* __restrict mark, double* __restrict qs,
                                               double* __restrict xpx, double* __restrict xpy) {
    const PairTerms t = pair;
    for (int x = from; x < to; ++x) {
        bool proven;
        const Proposal pr = ProposeInKernel<Ends>(t, xs[x], y, proven);
        qs[x] = t.lenPow / (a + pr.dist);
        mark[x] = Pick(proven, 0.0, std::bit_cast<double>(QuotientMarkBits));
        xpx[x] = pr.xpx;
        xpy[x] = pr.xpy;
    }
}

[[gnu::always_inline]] inline void AddGuardedSpan(
    double b, int from, int to, const double* __restrict mark, const double* __restrict qs,
    const double* __restrict xpx, const double* __restrict xpy, double* __restrict wsum,
    double* __restrict accx, double* __restrict accy) {
    for (int x = from; x < to; ++x) {
        const double guarded = mark[x];
#ifdef LINTROPE_CHECK_WEIGHTS
        if (guarded == guarded) CheckAcceptedWeight(qs[x], b, guarded);
#else
        (void)qs;
        (void)b;
#endif
        const double w = KeepIf(guarded == guarded, guarded);
        wsum[x] = wsum[x] + w;
        accx[x] = accx[x] + w * xpx[x];
        accy[x] = accy[x] + w * xpy[x];
    }
}

// One span of a row, as each build compiles it (a function of its own, so that the
// compiler vectorises each span alone).
using GuardedSpan = void (*)(const PairTerms& t, double y, double a, const GuardArgs& g, int from,
                             int to, const double* xs, const GuardedRowOut& out);

// The number of pixels a row kernel computes for a row of width pixels: whole
// groups of eight, so that each span of a row runs in whole vectors (a loop's
// remainder runs one pixel at a time). The pixels past width are computed and
// never used.
constexpr int RowKernelWidth(int width) {
    return (width + 7) / 8 * 8;
}

// A whole row, width a multiple of eight: the pixels beside the line by Inner, the
// others by Outer (which serves any pixel), the spans cut at multiples of eight.
template <GuardedSpan Outer, GuardedSpan Inner>
void WeighGuardedRowBySpans(const PairTerms& t, double y, double a, GuardArgs g, int width,
                            const double* xs, const GuardedRowOut& out) {
    int first, last;
    BesideRun(t, y, xs, width, first, last);
    first = RowKernelWidth(first);
    last = last / 8 * 8;
    if (first >= last) first = last = width;
    Outer(t, y, a, g, 0, first, xs, out);
    Inner(t, y, a, g, first, last, xs, out);
    Outer(t, y, a, g, last, width, xs, out);
}

// The kernel for shortcut s from a build's spans: Span<Guard, Ends> is that build's
// compilation of WeighGuardedSpan. Each build names its Span template differently:
// the compiler gives this function template external linkage even for a template
// from an unnamed namespace, so two builds' instantiations with the same name would
// be merged into one by the linker. The guards that need an FMA only where it has one.
template <template <class, bool> class Span, bool HasFma>
GuardedRow GuardedRowOfBuild(PowerShortcut s) {
    const auto row = []<class Guard>(Guard*) -> GuardedRow {
        return WeighGuardedRowBySpans<Span<Guard, true>::Run, Span<Guard, false>::Run>;
    };
    return WithGuard<HasFma>(s, row, GuardedRow{nullptr});
}
