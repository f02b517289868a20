#include "warp.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "row_kernels.h"
#include "row_runner.h"
#include "weight_power.h"

namespace {

std::atomic<int> threadLimit{0};

// Pairs the weighting sees, in order, without the singular ones (they are skipped
// for every pixel alike).
std::vector<PairTerms> CollectTerms(const LinePair* pairs, int pairCount, WorkArea area,
                                    bool fixBorders, double p) {
    std::vector<LinePair> all(pairs, pairs + std::max(pairCount, 0));
    if (fixBorders) {
        const auto borders = BorderPairs(area);
        all.insert(all.end(), borders.begin(), borders.end());
    }
    std::vector<PairTerms> terms;
    for (const LinePair& pair : all) {
        if (pair.target.p == pair.target.q) continue;
        if (pair.source.p == pair.source.q) continue;
        terms.push_back(MakeTerms(pair, p));
    }
    return terms;
}

// The row kernels run over whole groups of eight pixels (RowKernelWidth): the rows
// here have room for the pixels past the work area's edge that this adds; their
// values are computed like any other and never used.
struct RowScratch {
    std::vector<TilePair> tilePairs;  // for the tiled kernels
    TileScratch tileScratch;
    std::vector<std::uint8_t> lanes, quotientLanes;  // a bit per pixel (MarksLanes)
    std::vector<double> xs, t, w, xpx, xpy, wsum, accx, accy;
    std::vector<double> logWeights;  // for pixels whose weights under- or overflow
    explicit RowScratch(int width, const std::vector<TilePair>& pairs)
        : tilePairs(pairs),
          lanes(RowKernelWidth(width) / 8),
          quotientLanes(lanes.size()),
          xs(RowKernelWidth(width)),
          t(xs.size()),
          w(xs.size()),
          xpx(xs.size()),
          xpy(xs.size()),
          wsum(xs.size()),
          accx(xs.size()),
          accy(xs.size()) {
        for (std::size_t x = 0; x < xs.size(); ++x) xs[x] = static_cast<double>(x);
    }
};

// One pair's proposals for a row, and what its weights are built from. The loops
// are kept simple so that the compiler can run them across several pixels at once;
// every pixel still sees exactly the operations of the formula, in the same order.
__attribute__((target_clones("avx2", "default"))) void ProposeRow(
    const PairTerms& t, double y, double a, int width, const double* __restrict xs,
    double* __restrict tq, double* __restrict xpx, double* __restrict xpy) {
    for (int x = 0; x < width; ++x) {
        const Proposal pr = Propose(t, xs[x], y);
        tq[x] = t.lenPow / (a + pr.dist);
        xpx[x] = pr.xpx;
        xpy[x] = pr.xpy;
    }
}

__attribute__((target_clones("avx2", "default"))) void AccumulateRow(
    int width, const double* __restrict w, const double* __restrict xpx,
    const double* __restrict xpy, double* __restrict wsum, double* __restrict accx,
    double* __restrict accy) {
    for (int x = 0; x < width; ++x) {
        wsum[x] = wsum[x] + w[x];
        accx[x] = accx[x] + w[x] * xpx[x];
        accy[x] = accy[x] + w[x] * xpy[x];
    }
}

// What becomes of a row's averaged positions (width of each), on the thread that
// computed them.
using PositionSink = std::function<void(int row, const double* sx, const double* sy)>;

struct WarpJob {
    std::vector<PairTerms> terms;
    WarpParams params;
    int width;
    GuardedRow guarded;  // nullptr: pow for every weight
    bool marksLanes;     // guarded fills GuardedRowOut::lanes
    GuardArgs guard;
    PositionSink sink;
    std::vector<GuardArgs> pairGuards;  // PairGuard of each of terms
    RowTiles tiles;                     // nullptr: the pairs one by one
    std::vector<TilePair> tilePairs;    // for tiles, without what each row sets
};

void WeighPair(const PairTerms& t, const GuardArgs& guard, double y, const WarpJob& job,
               RowScratch& s) {
    const WarpParams& prm = job.params;
    const int width = job.width;
    if (job.guarded) {
        job.guarded(t, y, prm.a, guard, RowKernelWidth(width), s.xs.data(),
                    {s.lanes.data(), s.quotientLanes.data(), s.w.data(), s.t.data(), s.xpx.data(),
                     s.xpy.data(), s.wsum.data(), s.accx.data(), s.accy.data()});
        // The marked pixels get pow's weight, from the q and X' the kernel kept: the
        // very doubles of the plain formula, except X' where the quotient was not
        // proven, which is computed again.
        const PowFunction pow = WeightPow();
        const auto settle = [&](int x, bool quotientUnproven) {
#ifdef LINTROPE_CHECK_WEIGHTS
            CountFallbackWeight();
#endif
            double xpx = s.xpx[x], xpy = s.xpy[x];
            if (quotientUnproven) {
                const Proposal pr = Propose(t, s.xs[x], y);
                xpx = pr.xpx;
                xpy = pr.xpy;
            }
            const double w = pow(s.t[x], prm.b);
            s.wsum[x] = s.wsum[x] + w;
            s.accx[x] = s.accx[x] + w * xpx;
            s.accy[x] = s.accy[x] + w * xpy;
        };
        if (job.marksLanes) {
            ForEachLane(s.lanes.data(), width,
                        [&](int x) { settle(x, (s.quotientLanes[x / 8] >> (x % 8)) & 1); });
        } else {
            ForEachMark(s.w.data(), width, [&](int x) { settle(x, MarkedForQuotient(s.w[x])); });
        }
        return;
    }
    ProposeRow(t, y, prm.a, width, s.xs.data(), s.t.data(), s.xpx.data(), s.xpy.data());
    const PowFunction pow = WeightPow();
    for (int x = 0; x < width; ++x) s.w[x] = pow(s.t[x], prm.b);
    AccumulateRow(width, s.w.data(), s.xpx.data(), s.xpy.data(), s.wsum.data(), s.accx.data(),
                  s.accy.data());
}

// The weighted mean of the proposals with every weight scaled by the same factor,
// so that the largest becomes 1. Returns false when even that has no value.
bool ScaledMean(const std::vector<PairTerms>& terms, double X, double Y, const WarpParams& prm,
                std::vector<double>& lw, double& sx, double& sy) {
    lw.resize(terms.size());
    double top = -std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < terms.size(); ++i) {
        lw[i] = LogWeight(terms[i], Propose(terms[i], X, Y).dist, prm.a, prm.b, prm.p);
        if (std::isnan(lw[i])) return false;
        top = std::max(top, lw[i]);
    }
    if (terms.empty() || top == -std::numeric_limits<double>::infinity()) return false;
    double sum = 0, accx = 0, accy = 0;
    for (std::size_t i = 0; i < terms.size(); ++i) {
        // Infinitely heavier pairs share the pixel equally and outweigh all others.
        double w;
        if (std::isinf(top))
            w = lw[i] == top ? 1.0 : 0.0;
        else
            w = std::exp(lw[i] - top);
        if (w == 0) continue;
        const Proposal pr = Propose(terms[i], X, Y);
        sum += w;
        accx += w * pr.xpx;
        accy += w * pr.xpy;
    }
    sx = accx / sum;
    sy = accy / sum;
    return std::isfinite(sx) && std::isfinite(sy);
}

// The means of a row's width pixels: xpx and xpy take the points to read, and w marks
// (NaN) the pixels whose mean must be taken the scaled way, those where (1 / wsum) acc
// is not the weighted mean. Besides a zero or non-finite sum, a positive sum below
// about 5.6e-309 (a subnormal one) has no finite reciprocal although the mean exists;
// all of these go the scaled way. Written for the compiler to run across several
// pixels at once: the same operations in each lane, each test without a branch.
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void TakeMeans(
    int width, const double* __restrict wsum, const double* __restrict accx,
    const double* __restrict accy, double* __restrict xpx, double* __restrict xpy,
    double* __restrict w) {
    constexpr double top = std::numeric_limits<double>::max();
    const auto finite = [](double v) { return std::fabs(v) <= top; };
    for (int x = 0; x < width; ++x) {
        const double inv = 1 / wsum[x];
        const double sx = inv * accx[x];
        const double sy = inv * accy[x];
        xpx[x] = sx;
        xpy[x] = sy;
        const bool usable = (wsum[x] != 0) & finite(wsum[x]) & finite(accx[x]) & finite(accy[x]) &
                            finite(inv) & finite(sx) & finite(sy);
        w[x] = usable ? 0.0 : std::numeric_limits<double>::quiet_NaN();
    }
}

// The row's sums by the tiled kernel: what each pair shares with the row first.
void WeighTiles(const WarpJob& job, RowScratch& s, double y) {
    const int columns = RowKernelWidth(job.width);
    for (TilePair& p : s.tilePairs) {
        const PairTerms& t = p.terms;
        const double ey = y - t.ppy;
        p.eyDpy = ey * t.dpy;
        p.eyNpy = ey * t.npy;
        p.endP2 = (t.ppy - y) * (t.ppy - y);
        p.endQ2 = (t.qpy - y) * (t.qpy - y);
        BesideRun(t, y, s.xs.data(), columns, p.first, p.last);
        p.first = RowKernelWidth(p.first);
        p.last = p.last / 8 * 8;
    }
    job.tiles(s.tilePairs.data(), static_cast<int>(s.tilePairs.size()), job.params.a, job.params.b,
              columns, s.xs.data(), s.tileScratch, s.wsum.data(), s.accx.data(), s.accy.data());
}

void WarpRow(const WarpJob& job, RowScratch& s, int row) {
    const int width = job.width;
    const double y = row;
    if (job.tiles) {
        WeighTiles(job, s, y);
    } else {
        std::fill(s.wsum.begin(), s.wsum.end(), 0.0);
        std::fill(s.accx.begin(), s.accx.end(), 0.0);
        std::fill(s.accy.begin(), s.accy.end(), 0.0);
        for (std::size_t i = 0; i < job.terms.size(); ++i)
            WeighPair(job.terms[i], job.pairGuards[i], y, job, s);
    }
    TakeMeans(width, s.wsum.data(), s.accx.data(), s.accy.data(), s.xpx.data(), s.xpy.data(),
              s.w.data());
    ForEachMark(s.w.data(), width, [&](int x) {
        // A pixel without a mean at all reads black, as a point that is not a number.
        if (!ScaledMean(job.terms, x, y, job.params, s.logWeights, s.xpx[x], s.xpy[x]))
            s.xpx[x] = s.xpy[x] = std::numeric_limits<double>::quiet_NaN();
    });
    job.sink(row, s.xpx.data(), s.xpy.data());
}

int ThreadCount(int height, std::size_t work) {
    int n = threadLimit.load();
    if (n <= 0) {
        n = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
        if (work < 50000) n = 1;  // not worth starting a thread
    }
    return std::clamp(n, 1, std::max(height, 1));
}

}  // namespace

std::array<LinePair, 4> BorderPairs(WorkArea area) {
    const double right = area.width - 1.0;
    const double bottom = area.height - 1.0;
    const Vector2D ends[4][2] = {{{0, 0}, {right, 0}},
                                 {{0, 0}, {0, bottom}},
                                 {{right, 0}, {right, bottom}},
                                 {{0, bottom}, {right, bottom}}};
    std::array<LinePair, 4> pairs;
    for (int i = 0; i < 4; ++i) {
        pairs[i].source = FeatureLine(0, ViewId::None, ends[i][0], ends[i][1], 0, PenSolid);
        pairs[i].target = FeatureLine(0, ViewId::None, ends[i][0], ends[i][1], 0, PenSolid);
    }
    return pairs;
}

void SetWarpThreadLimit(int threads) {
    threadLimit.store(threads);
}

namespace {
// Rows of positions on their way from the thread that computed them to their report
// in order: row r in slot r % (ahead + 1). RunRows' bound keeps the rows begun and not
// reported within ahead rows, so that the slot is free until the report, and the row
// before stays in its slot during the report too.
class PositionRing {
public:
    void Resize(int width, int ahead) {
        width_ = width;
        ahead_ = ahead;
        rows_ = ahead + 1;
        sx_.resize(static_cast<std::size_t>(width) * rows_);
        sy_.resize(sx_.size());
    }
    int Ahead() const { return ahead_; }
    void Keep(int row, const double* sx, const double* sy) {
        std::copy(sx, sx + width_, X(row));
        std::copy(sy, sy + width_, Y(row));
    }
    double* X(int row) { return sx_.data() + Slot(row); }
    double* Y(int row) { return sy_.data() + Slot(row); }

private:
    std::size_t Slot(int row) const { return static_cast<std::size_t>(row % rows_) * width_; }
    int width_ = 0, ahead_ = 0, rows_ = 0;
    std::vector<double> sx_, sy_;
};

// Which rows are in the ring, for NeighbourWork: the thread that keeps the second of two
// neighbours runs the work on them. Both rows stay in their slots meanwhile: the slots
// of rows y and y + 1 are taken again only by rows that may begin once row y + 1 has
// been reported, and the row whose keeping runs the work is not reported before that.
// Each row's flag is stored before its neighbour's is read, both sequentially
// consistent, so of two threads keeping neighbours at once one sees the other's row at
// least; the exchange on taken leaves the work to one.
class KeptRows {
public:
    explicit KeptRows(int height)
        : height_(height),
          kept_(std::make_unique<std::atomic<bool>[]>(static_cast<std::size_t>(height))),
          taken_(std::make_unique<std::atomic<bool>[]>(static_cast<std::size_t>(height))) {}

    void Kept(int row, PositionRing& ring, const NeighbourWork& work) {
        if (!work) return;
        kept_[row].store(true);
        if (row > 0) Try(row - 1, ring, work);
        if (row + 1 < height_) Try(row, ring, work);
    }

private:
    void Try(int y, PositionRing& ring, const NeighbourWork& work) {
        if (!kept_[y].load() || !kept_[y + 1].load() || taken_[y].exchange(true)) return;
        work.run(y, ring.X(y), ring.Y(y), ring.X(y + 1), ring.Y(y + 1));
    }

    int height_;
    std::unique_ptr<std::atomic<bool>[]> kept_, taken_;
};

// The averaged positions of every pixel of a width x height area, row by row on all
// cores, handed to sink; the one path by which the warp and every giver of positions
// reach them. With a ring, the rows run at most ring->Ahead() ahead of their report,
// so that sink can keep them there until rowDone.
void RunPositionRows(const LinePair* pairs, int pairCount, WorkArea area, int width, int height,
                     const WarpParams& params, bool fixBorders, PositionSink sink,
                     const RowReport& rowDone, PositionRing* ring = nullptr) {
    WarpJob job{CollectTerms(pairs, pairCount, area, fixBorders, params.p),
                params,
                width,
                ChooseGuardedRow(params.b, ActiveRowKernel()),
                MarksLanes(ActiveRowKernel()),
                MakeGuardArgs(params.b, ActivePowMargins()),
                std::move(sink),
                {},
                ChooseRowTiles(params.b, ActiveRowKernel()),
                {}};
    if (width <= 0 || height <= 0) return;
    for (const PairTerms& t : job.terms) {
        const GuardArgs g = PairGuard(t, params.a, RowKernelWidth(width), height, job.guard);
        job.pairGuards.push_back(g);
        job.tilePairs.push_back(
            {t, 0, 0, 0, 0, 0, 0, g.margin.inner, g.margin.atPowerOfTwo, g.baseLow, g.baseHigh});
    }
    const std::size_t work =
        static_cast<std::size_t>(width) * height * std::max<std::size_t>(job.terms.size(), 1);
    const int threads = ThreadCount(height, work);
    // A few rows a thread: enough that a thread seldom waits for the report while
    // another is held up, and few enough that the ring stays in the cache.
    if (ring) ring->Resize(width, std::min(4 * threads, height));
    RunRows(
        height, threads,
        [&job]() {
            return [&job, scratch = std::make_shared<RowScratch>(job.width, job.tilePairs)](
                       int row) { WarpRow(job, *scratch, row); };
        },
        [&rowDone](int row) {
            if (rowDone) rowDone(row);
        },
        ring ? ring->Ahead() : 0);
}
}  // namespace

void WarpImage(const LinePair* pairs, int pairCount, WorkArea area, const SourceRaster& source,
               const TargetRaster& target, const WarpParams& params, bool fixBorders,
               const RowReport& rowDone) {
    const int width = std::clamp(area.width, 0, target.width);
    const int height = std::clamp(area.height, 0, target.height);
    const SampleRow sample = ChooseSampleRow(ActiveRowKernel(), source);
    RunPositionRows(
        pairs, pairCount, area, width, height, params, fixBorders,
        [&](int row, const double* sx, const double* sy) {
            sample(source, sx, sy, width, target.pixels + row * target.stride);
        },
        rowDone);
}

void SamplePositions(const LinePair* pairs, int pairCount, WorkArea area, const WarpParams& params,
                     bool fixBorders, double* sx, double* sy, const RowReport& rowDone) {
    const int width = std::max(area.width, 0);
    const std::ptrdiff_t stride = width;
    RunPositionRows(
        pairs, pairCount, area, width, std::max(area.height, 0), params, fixBorders,
        [&](int row, const double* rx, const double* ry) {
            std::copy(rx, rx + width, sx + row * stride);
            std::copy(ry, ry + width, sy + row * stride);
        },
        rowDone);
}

void PositionRows(const LinePair* pairs, int pairCount, WorkArea area, const WarpParams& params,
                  bool fixBorders, const PositionRow& rowDone, const NeighbourWork& neighbours) {
    const int height = std::max(area.height, 0);
    PositionRing ring;
    KeptRows kept(neighbours ? height : 0);
    RunPositionRows(
        pairs, pairCount, area, std::max(area.width, 0), height, params, fixBorders,
        [&](int row, const double* sx, const double* sy) {
            ring.Keep(row, sx, sy);
            kept.Kept(row, ring, neighbours);
        },
        [&](int row) { rowDone(row, ring.X(row), ring.Y(row)); }, &ring);
}

void WarpImageWithPositions(const LinePair* pairs, int pairCount, WorkArea area,
                            const SourceRaster& source, const TargetRaster& target,
                            const WarpParams& params, bool fixBorders, const PositionRow& rowDone,
                            const NeighbourWork& neighbours) {
    const int width = std::clamp(area.width, 0, target.width);
    const int height = std::clamp(area.height, 0, target.height);
    const SampleRow sample = ChooseSampleRow(ActiveRowKernel(), source);
    PositionRing ring;
    KeptRows kept(neighbours ? height : 0);
    RunPositionRows(
        pairs, pairCount, area, width, height, params, fixBorders,
        [&](int row, const double* sx, const double* sy) {
            // Kept before the sampling, so that the copy's stores have long left the
            // processor by the time the row's flag is stored, a full barrier that would
            // otherwise wait for them.
            ring.Keep(row, sx, sy);
            sample(source, sx, sy, width, target.pixels + row * target.stride);
            kept.Kept(row, ring, neighbours);
        },
        [&](int row) { rowDone(row, ring.X(row), ring.Y(row)); }, &ring);
}
