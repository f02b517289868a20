#include "folds.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "proposal.h"

namespace {
// The J of a cell's upper left and lower right triangles.
struct CellJ {
    double upper, lower;
};

void Include(FoldReport& r, int x, int y) {
    if (r.left < 0) {
        r.left = r.right = x;
        r.top = r.bottom = y;
        return;
    }
    r.left = x < r.left ? x : r.left;
    r.right = x > r.right ? x : r.right;
    r.bottom = y;  // rows come in order
}

inline void TakeIfSmallest(FoldReport& r, double j, int x, int y) {
    if (r.minX < 0 || j < r.minJ) {
        r.minJ = j;
        r.minX = x;
        r.minY = y;
    }
}

// A J that is a finite number above 0: the usual case. Every corner is a corner of one
// of the triangles at least, and a corner that is not finite makes that triangle's J
// infinite or NaN, so cells whose J are both usual need no look at their corners.
inline bool PlainlyUnfolded(double j) {
    return j > 0 && j <= std::numeric_limits<double>::max();
}

inline bool Finite(const double* sx, const double* sy, int x) {
    return std::isfinite(sx[x]) && std::isfinite(sy[x]) && std::isfinite(sx[x + 1]) &&
           std::isfinite(sy[x + 1]);
}

// A cell of JudgeAt whose J are not both plainly unfolded.
std::uint8_t Classify(FoldReport& r, const double* tx, const double* ty, const double* bx,
                      const double* by, int x, int y, CellJ j) {
    if (!Finite(tx, ty, x) || !Finite(bx, by, x) || std::isnan(j.upper) || std::isnan(j.lower)) {
        ++r.undefined;
        return CellUndefined;
    }
    const double least = std::min(j.upper, j.lower);
    TakeIfSmallest(r, least, x, y);
    if (least < 0) {
        ++r.folded;
        Include(r, x, y);
        return CellFolded;
    }
    if (least == 0) {
        ++r.degenerate;
        return CellDegenerate;
    }
    return CellUnfolded;
}

// The cell whose top corners are at x and x + 1 of the row tx, ty and its bottom ones
// of the row bx, by.
inline CellJ JudgeAt(const double* tx, const double* ty, const double* bx, const double* by,
                     int x) {
    const double ux = tx[x + 1] - tx[x], uy = ty[x + 1] - ty[x];
    const double vx = bx[x] - tx[x], vy = by[x] - ty[x];
    const double px = bx[x] - bx[x + 1], py = by[x] - by[x + 1];
    const double qx = tx[x + 1] - bx[x + 1], qy = ty[x + 1] - by[x + 1];
    return {ux * vy - uy * vx, px * qy - py * qx};
}

// Whether some cell of a row is not plainly unfolded, and the smallest J of its cells
// (+infinity for none; only meaningful when none is unusual). Written for the compiler
// to run it across several cells at once: the usual row needs no look at each cell
// after it.
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) CellRowJudgement JudgeCells(
    const double* __restrict tx, const double* __restrict ty, const double* __restrict bx,
    const double* __restrict by, int cells) {
    constexpr double top = std::numeric_limits<double>::max();
    int unusual = 0;
    // Positive doubles order as their bits do, as integers: the least is taken of those,
    // which the compiler runs across cells where it would not a least of doubles. Where
    // a J is not positive the row is unusual and the least is not looked at.
    std::int64_t least = std::bit_cast<std::int64_t>(std::numeric_limits<double>::infinity());
    for (int x = 0; x < cells; ++x) {
        const CellJ j = JudgeAt(tx, ty, bx, by, x);
        const bool plain = (j.upper > 0) & (j.upper <= top) & (j.lower > 0) & (j.lower <= top);
        unusual |= int(!plain);
        least = std::min(least, std::bit_cast<std::int64_t>(j.upper));
        least = std::min(least, std::bit_cast<std::int64_t>(j.lower));
    }
    return {unusual != 0, std::bit_cast<double>(least)};
}

// The first cell of a row with J equal to j, the row's least J, in a pass the compiler
// runs across several cells at once.
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) int FirstCellWith(
    const double* __restrict tx, const double* __restrict ty, const double* __restrict bx,
    const double* __restrict by, int cells, double j) {
    int first = cells;
    for (int x = 0; x < cells; ++x) {
        const CellJ c = JudgeAt(tx, ty, bx, by, x);
        first = std::min(first, (c.upper == j) | (c.lower == j) ? x : cells);
    }
    return first;
}

// The cells of row y into r and kinds (width values), from the positions of rows y
// and y + 1.
// judged is the row's JudgeCells, when it was worked out already.
void MeasureRow(FoldReport& r, const double* tx, const double* ty, const double* bx,
                const double* by, int width, int y, std::uint8_t* kinds,
                const CellRowJudgement* judged) {
    if (width <= 0) return;
    const int cells = width - 1;
    const double least = r.minX < 0 ? std::numeric_limits<double>::infinity() : r.minJ;
    const CellRowJudgement j = judged ? *judged : JudgeCells(tx, ty, bx, by, cells);
    if (!j.unusual) {
        std::fill_n(kinds, width, CellUnfolded);
        // The row's least J is the report's new least, at its first cell.
        if (j.smallest < least)
            TakeIfSmallest(r, j.smallest, FirstCellWith(tx, ty, bx, by, cells, j.smallest), y);
    } else {
        for (int x = 0; x < cells; ++x) {
            const CellJ j = JudgeAt(tx, ty, bx, by, x);
            if (PlainlyUnfolded(j.upper) && PlainlyUnfolded(j.lower)) {
                TakeIfSmallest(r, std::min(j.upper, j.lower), x, y);
                kinds[x] = CellUnfolded;
            } else {
                kinds[x] = Classify(r, tx, ty, bx, by, x, y, j);
            }
        }
        kinds[cells] = CellUnfolded;
    }
    r.cells += cells;
}
}  // namespace

FoldScan::FoldScan(int width, int height)
    : width_(width > 0 ? width : 0),
      sx_(width_),
      sy_(width_),
      kinds_(width_),
      judged_(height > 0 ? static_cast<std::size_t>(height) : 0) {}

void FoldScan::Judge(int y, const double* tx, const double* ty, const double* bx,
                     const double* by) {
    if (y < 0 || static_cast<std::size_t>(y) >= judged_.size() || width_ == 0) return;
    judged_[y].judgement = JudgeCells(tx, ty, bx, by, width_ - 1);
    judged_[y].ready.store(true, std::memory_order_release);
}

const std::uint8_t* FoldScan::Measure(const double* sx, const double* sy) {
    const std::uint8_t* done = nullptr;
    if (rows_ > 0) {
        const std::size_t y = static_cast<std::size_t>(rows_ - 1);
        const bool ready = y < judged_.size() && judged_[y].ready.load(std::memory_order_acquire);
        MeasureRow(report_, lastX_, lastY_, sx, sy, width_, rows_ - 1, kinds_.data(),
                   ready ? &judged_[y].judgement : nullptr);
        done = kinds_.data();
    }
    ++rows_;
    return done;
}

const std::uint8_t* FoldScan::Add(const double* sx, const double* sy) {
    const std::uint8_t* done = Measure(sx, sy);
    std::copy(sx, sx + width_, sx_.begin());
    std::copy(sy, sy + width_, sy_.begin());
    lastX_ = sx_.data();
    lastY_ = sy_.data();
    return done;
}

const std::uint8_t* FoldScan::AddInPlace(const double* sx, const double* sy) {
    const std::uint8_t* done = Measure(sx, sy);
    lastX_ = sx;
    lastY_ = sy;
    return done;
}

const std::uint8_t* FoldScan::LastRow() {
    std::fill(kinds_.begin(), kinds_.end(), CellUnfolded);
    return kinds_.data();
}

namespace {
// A whole-area mask's rows (none without a mask).
MaskRowSink WholeMask(std::uint8_t* mask, int width) {
    if (!mask) return {};
    const auto w = static_cast<std::size_t>(std::max(width, 0));
    return [mask, w](int y, const std::uint8_t* kinds) {
        std::copy_n(kinds, w, mask + static_cast<std::size_t>(y) * w);
    };
}

// A scan whose mask rows go to a sink (or nowhere).
struct MaskedScan {
    FoldScan scan;
    const MaskRowSink& rows;

    // Rows whose row before is still where it was given, as PositionRows hands them.
    void Add(int y, const double* sx, const double* sy) {
        const std::uint8_t* kinds = scan.AddInPlace(sx, sy);
        if (rows && kinds) rows(y - 1, kinds);
    }
    void Finish(int height) {
        if (rows && height > 0) rows(height - 1, scan.LastRow());
    }
    // Each row of cells judged on the thread that computed the later of its two rows.
    NeighbourWork Neighbours() {
        return {[this](int y, const double* tx, const double* ty, const double* bx,
                       const double* by) { scan.Judge(y, tx, ty, bx, by); }};
    }
};
}  // namespace

FoldReport FindFolds(const double* sx, const double* sy, int width, int height,
                     std::uint8_t* mask) {
    const MaskRowSink rows = WholeMask(mask, width);
    MaskedScan scan{FoldScan(width), rows};
    const auto stride = static_cast<std::size_t>(std::max(width, 0));
    for (int y = 0; y < height; ++y) {
        const std::size_t at = static_cast<std::size_t>(y) * stride;
        scan.Add(y, sx + at, sy + at);
    }
    scan.Finish(height);
    return scan.scan.Report();
}

namespace {
struct Candidate {
    double w = 0, logW = 0;
    bool any = false;
};

// Whether c weighs more than best: by the weights, and by their logarithms where the
// weights are equal (both 0 or both infinite, or equal after rounding).
bool Heavier(const Candidate& c, const Candidate& best) {
    if (!best.any) return true;
    if (c.w != best.w) return c.w > best.w;
    return c.logW > best.logW;
}

// The pair's weight at (X, Y), or nothing when it takes no part or has no weight there.
Candidate WeighAt(const LinePair& pair, const WarpParams& prm, double X, double Y) {
    Candidate c;
    if (pair.target.p == pair.target.q || pair.source.p == pair.source.q) return c;
    const PairTerms t = MakeTerms(pair, prm.p);
    const double dist = Propose(t, X, Y).dist;
    c.w = std::pow(t.lenPow / (prm.a + dist), prm.b);
    c.logW = LogWeight(t, dist, prm.a, prm.b, prm.p);
    c.any = !std::isnan(c.w) && !std::isnan(c.logW);
    return c;
}
}  // namespace

HeaviestPair FindHeaviestPair(const LinePair* pairs, int pairCount, WorkArea area,
                              const WarpParams& params, bool fixBorders, int x, int y) {
    HeaviestPair result;
    Candidate best;
    for (int i = 0; i < pairCount; ++i) {
        const Candidate c = WeighAt(pairs[i], params, x, y);
        if (c.any && Heavier(c, best)) {
            best = c;
            result.index = i;
            result.number = pairs[i].source.number;
        }
    }
    if (fixBorders) {
        for (const LinePair& border : BorderPairs(area)) {
            const Candidate c = WeighAt(border, params, x, y);
            if (c.any && Heavier(c, best)) result.borderHeavier = true;
        }
    }
    return result;
}

FoldCheck WithHeaviestPair(const FoldReport& folds, const LinePair* pairs, int pairCount,
                           WorkArea area, const WarpParams& params, bool fixBorders) {
    FoldCheck check{folds, {}};
    if (folds.minX >= 0)
        check.worst =
            FindHeaviestPair(pairs, pairCount, area, params, fixBorders, folds.minX, folds.minY);
    return check;
}

FoldCheck CheckFolds(const LinePair* pairs, int pairCount, WorkArea area, const WarpParams& params,
                     bool fixBorders, std::uint8_t* mask, const RowReport& rowDone) {
    const int width = std::max(area.width, 0), height = std::max(area.height, 0);
    const MaskRowSink rows = WholeMask(mask, width);
    MaskedScan scan{FoldScan(width, height), rows};
    PositionRows(
        pairs, pairCount, area, params, fixBorders,
        [&](int y, const double* sx, const double* sy) {
            scan.Add(y, sx, sy);
            if (rowDone) rowDone(y);
        },
        scan.Neighbours());
    scan.Finish(height);
    return WithHeaviestPair(scan.scan.Report(), pairs, pairCount, area, params, fixBorders);
}

FoldCheck WarpAndCheckFolds(const LinePair* pairs, int pairCount, WorkArea area,
                            const SourceRaster& source, const TargetRaster& target,
                            const WarpParams& params, bool fixBorders, std::uint8_t* mask,
                            const RowReport& rowDone) {
    const int width = std::clamp(area.width, 0, target.width);
    return WarpAndCheckFolds(pairs, pairCount, area, source, target, params, fixBorders,
                             WholeMask(mask, width), rowDone);
}

FoldCheck WarpAndCheckFolds(const LinePair* pairs, int pairCount, WorkArea area,
                            const SourceRaster& source, const TargetRaster& target,
                            const WarpParams& params, bool fixBorders, const MaskRowSink& maskRow,
                            const RowReport& rowDone) {
    const int width = std::clamp(area.width, 0, target.width);
    const int height = std::clamp(area.height, 0, target.height);
    MaskedScan scan{FoldScan(width, height), maskRow};
    WarpImageWithPositions(
        pairs, pairCount, area, source, target, params, fixBorders,
        [&](int y, const double* sx, const double* sy) {
            scan.Add(y, sx, sy);
            if (rowDone) rowDone(y);
        },
        scan.Neighbours());
    scan.Finish(height);
    return WithHeaviestPair(scan.scan.Report(), pairs, pairCount, area, params, fixBorders);
}
