#include "folds.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>

#include "proposal.h"

double CellJacobian(const double* sx, const double* sy, int width, int x, int y) {
    const std::size_t i = static_cast<std::size_t>(y) * width + x;
    const std::size_t right = i + 1, below = i + width;
    const double ax = sx[right] - sx[i], ay = sy[right] - sy[i];
    const double bx = sx[below] - sx[i], by = sy[below] - sy[i];
    return ax * by - ay * bx;
}

namespace {
bool FiniteAt(const double* sx, const double* sy, std::size_t i) {
    return std::isfinite(sx[i]) && std::isfinite(sy[i]);
}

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

// A cell whose J is a finite number above 0: the usual case. A corner that is not
// finite makes a difference infinite or NaN, and so J infinite or NaN, so these cells
// need no look at their corners.
inline bool PlainlyUnfolded(double j) {
    return j > 0 && j <= std::numeric_limits<double>::max();
}

std::uint8_t Classify(FoldReport& r, const double* sx, const double* sy, int width, int x, int y,
                      double j) {
    const std::size_t i = static_cast<std::size_t>(y) * width + x;
    if (!FiniteAt(sx, sy, i) || !FiniteAt(sx, sy, i + 1) || !FiniteAt(sx, sy, i + width) ||
        std::isnan(j)) {
        ++r.undefined;
        return CellUndefined;
    }
    if (r.minX < 0 || j < r.minJ) {
        r.minJ = j;
        r.minX = x;
        r.minY = y;
    }
    if (j < 0) {
        ++r.folded;
        Include(r, x, y);
        return CellFolded;
    }
    if (j == 0) {
        ++r.degenerate;
        return CellDegenerate;
    }
    return CellUnfolded;
}

// The cells of row y (y < height - 1) into r, rows in order; the mask's row y too.
void AddFoldRow(FoldReport& r, const double* sx, const double* sy, int width, int y,
                std::uint8_t* mask) {
    std::uint8_t* const kinds = mask ? mask + static_cast<std::size_t>(y) * width : nullptr;
    for (int x = 0; x + 1 < width; ++x) {
        const double j = CellJacobian(sx, sy, width, x, y);
        std::uint8_t kind = CellUnfolded;
        if (!PlainlyUnfolded(j)) {
            kind = Classify(r, sx, sy, width, x, y, j);
        } else if (r.minX < 0 || j < r.minJ) {
            r.minJ = j;
            r.minX = x;
            r.minY = y;
        }
        if (kinds) kinds[x] = kind;
    }
    if (kinds && width > 0) kinds[width - 1] = CellUnfolded;
}

void FinishFolds(FoldReport& r, int width, int height, std::uint8_t* mask) {
    if (mask && height > 0)
        std::fill_n(mask + static_cast<std::size_t>(height - 1) * width, width, CellUnfolded);
    if (width > 1 && height > 1) r.cells = static_cast<std::int64_t>(width - 1) * (height - 1);
}
}  // namespace

FoldReport FindFolds(const double* sx, const double* sy, int width, int height,
                     std::uint8_t* mask) {
    FoldReport r;
    for (int y = 0; y + 1 < height; ++y) AddFoldRow(r, sx, sy, width, y, mask);
    FinishFolds(r, width, height, mask);
    return r;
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

FoldCheck CheckFolds(const LinePair* pairs, int pairCount, WorkArea area, const WarpParams& params,
                     bool fixBorders, std::uint8_t* mask, const RowReport& rowDone) {
    const int width = area.width > 0 ? area.width : 0;
    const int height = area.height > 0 ? area.height : 0;
    const std::size_t n = static_cast<std::size_t>(width) * height;
    // Every element is written before it is read: no need to clear them first.
    const std::unique_ptr<double[]> sx(new double[n]), sy(new double[n]);
    FoldCheck check;
    // A row of cells is measured as soon as the row below it is there, between the
    // rows this thread computes, rather than all at the end.
    SamplePositions(pairs, pairCount, area, params, fixBorders, sx.get(), sy.get(), [&](int y) {
        if (y > 0) AddFoldRow(check.folds, sx.get(), sy.get(), width, y - 1, mask);
        if (rowDone) rowDone(y);
    });
    FinishFolds(check.folds, width, height, mask);
    if (check.folds.minX >= 0)
        check.worst = FindHeaviestPair(pairs, pairCount, area, params, fixBorders, check.folds.minX,
                                       check.folds.minY);
    return check;
}
