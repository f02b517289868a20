#include "folds.h"

#include <cmath>
#include <cstddef>
#include <vector>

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

std::uint8_t Classify(FoldReport& r, const double* sx, const double* sy, int width, int x,
                      int y) {
    const std::size_t i = static_cast<std::size_t>(y) * width + x;
    const double j = CellJacobian(sx, sy, width, x, y);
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
}  // namespace

FoldReport FindFolds(const double* sx, const double* sy, int width, int height,
                     std::uint8_t* mask) {
    FoldReport r;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool cell = x + 1 < width && y + 1 < height;
            const std::uint8_t kind =
                cell ? Classify(r, sx, sy, width, x, y) : std::uint8_t{CellUnfolded};
            if (mask) mask[static_cast<std::size_t>(y) * width + x] = kind;
        }
    }
    if (width > 1 && height > 1) r.cells = static_cast<std::int64_t>(width - 1) * (height - 1);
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

FoldCheck CheckFolds(const LinePair* pairs, int pairCount, WorkArea area,
                     const WarpParams& params, bool fixBorders, std::uint8_t* mask,
                     const RowReport& rowDone) {
    const int width = area.width > 0 ? area.width : 0;
    const int height = area.height > 0 ? area.height : 0;
    const std::size_t n = static_cast<std::size_t>(width) * height;
    std::vector<double> sx(n), sy(n);
    SamplePositions(pairs, pairCount, area, params, fixBorders, sx.data(), sy.data(), rowDone);
    FoldCheck check;
    check.folds = FindFolds(sx.data(), sy.data(), width, height, mask);
    if (check.folds.minX >= 0)
        check.worst = FindHeaviestPair(pairs, pairCount, area, params, fixBorders,
                                       check.folds.minX, check.folds.minY);
    return check;
}
