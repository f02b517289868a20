#include "folds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

LinePair Pair(Vector2D sp, Vector2D sq, Vector2D tp, Vector2D tq, int number) {
    return {FeatureLine(number, ViewId::None, sp, sq, 0, PenSolid),
            FeatureLine(number, ViewId::None, tp, tq, 0, PenSolid)};
}

// Two vertical lines and, in the mouth, a third that moves up between them.
const Vector2D L1p{30, 20}, L1q{30, 80}, L2p{90, 20}, L2q{90, 80};
const WorkArea Fixture{120, 100};

struct FoldCase {
    const char* name;
    std::vector<LinePair> pairs;
    double a;
    bool folds;
    int heaviest;  // the index expected at the worst cell where it folds; -1: not checked
};

void PrintTo(const FoldCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<FoldCase> FoldCases() {
    const LinePair stay1 = Pair(L1p, L1q, L1p, L1q, 11), stay2 = Pair(L2p, L2q, L2p, L2q, 12);
    const LinePair mouth = Pair({60, 60}, {90, 60}, {60, 45}, {90, 45}, 13);
    return {
        {"translation",
         {Pair(L1p, L1q, {35, 23}, {35, 83}, 11), Pair(L2p, L2q, {95, 23}, {95, 83}, 12)},
         0.001,
         false,
         -1},
        {"one_line_reversed", {stay1, Pair(L2p, L2q, L2q, L2p, 12)}, 0.001, true, 1},
        {"two_lines_swap",
         {Pair(L1p, L1q, L2p, L2q, 11), Pair(L2p, L2q, L1p, L1q, 12)},
         0.001,
         true,
         -1},
        {"mouth_small_a", {stay1, stay2, mouth}, 0.001, true, 2},
        {"mouth_large_a", {stay1, stay2, mouth}, 10, false, -1},
    };
}

struct Positions {
    std::vector<double> sx, sy;
};

Positions PositionsOf(const FoldCase& c) {
    const std::size_t n = static_cast<std::size_t>(Fixture.width) * Fixture.height;
    Positions at{std::vector<double>(n), std::vector<double>(n)};
    SamplePositions(c.pairs.data(), static_cast<int>(c.pairs.size()), Fixture, {c.a, 2, 0.5}, false,
                    at.sx.data(), at.sy.data(), nullptr);
    return at;
}

// The J of both triangles of a cell, written out from its corners.
struct LiteralJ {
    double upper, lower;
};

LiteralJ LiteralJOf(const Positions& at, int x, int y) {
    const auto s = [&](int px, int py) {
        const std::size_t i = static_cast<std::size_t>(py) * Fixture.width + px;
        return Vector2D{at.sx[i], at.sy[i]};
    };
    const auto det = [](Vector2D e1, Vector2D e2) { return e1.x * e2.y - e1.y * e2.x; };
    return {det(s(x + 1, y) - s(x, y), s(x, y + 1) - s(x, y)),
            det(s(x, y + 1) - s(x + 1, y + 1), s(x + 1, y) - s(x + 1, y + 1))};
}

struct CheckRun {
    FoldCheck check;
    std::vector<std::uint8_t> mask;
};

CheckRun RunCheck(const FoldCase& c, int threads) {
    CheckRun run{{}, std::vector<std::uint8_t>(std::size_t(Fixture.width) * Fixture.height, 0xEE)};
    SetWarpThreadLimit(threads);
    run.check = CheckFolds(c.pairs.data(), static_cast<int>(c.pairs.size()), Fixture, {c.a, 2, 0.5},
                           false, run.mask.data());
    SetWarpThreadLimit(0);
    return run;
}

bool SameReport(const FoldReport& a, const FoldReport& b) {
    return a.cells == b.cells && a.folded == b.folded && a.degenerate == b.degenerate &&
           a.undefined == b.undefined && a.minJ == b.minJ && a.minX == b.minX && a.minY == b.minY &&
           a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

class FoldFixtures : public testing::TestWithParam<FoldCase> {};

// The report and the mask against both triangles of every cell worked out again: the
// counts, the smallest J and its cell, the box of the folded cells, and the pair at
// the worst. The positions reach the check row by row, however many threads make them.
TEST_P(FoldFixtures, ReportAgreesWithEveryCell) {
    const FoldCase& c = GetParam();
    const int w = Fixture.width, h = Fixture.height;
    const CheckRun run = RunCheck(c, 1);
    const FoldReport& r = run.check.folds;
    const Positions at = PositionsOf(c);

    long folded = 0, degenerate = 0, upperFolded = 0;
    double minJ = std::numeric_limits<double>::infinity(), maxJ = -minJ;
    int minX = -1, minY = -1, left = w, top = h, right = -1, bottom = -1;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::uint8_t got = run.mask[static_cast<std::size_t>(y) * w + x];
            if (x == w - 1 || y == h - 1) {
                ASSERT_EQ(got, CellUnfolded) << "no cell at " << x << "," << y;
                continue;
            }
            const LiteralJ both = LiteralJOf(at, x, y);
            const double j = std::min(both.upper, both.lower);
            ASSERT_TRUE(std::isfinite(both.upper) && std::isfinite(both.lower)) << x << "," << y;
            const std::uint8_t kind = j < 0 ? CellFolded : j == 0 ? CellDegenerate : CellUnfolded;
            ASSERT_EQ(got, kind) << "cell " << x << "," << y << ", J = " << both.upper << ", "
                                 << both.lower;
            folded += kind == CellFolded;
            degenerate += kind == CellDegenerate;
            upperFolded += both.upper < 0;
            if (j < minJ) minJ = j, minX = x, minY = y;
            maxJ = std::max(maxJ, j);
            if (kind == CellFolded) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        }
    }
    EXPECT_EQ(r.cells, (w - 1) * (h - 1));
    EXPECT_EQ(r.folded, folded);
    EXPECT_EQ(r.degenerate, degenerate);
    EXPECT_EQ(r.undefined, 0);
    EXPECT_EQ(r.minJ, minJ);
    EXPECT_EQ(r.minX, minX);
    EXPECT_EQ(r.minY, minY);
    if (folded > 0) {
        EXPECT_EQ(std::vector<int>({r.left, r.top, r.right, r.bottom}),
                  std::vector<int>({left, top, right, bottom}));
    } else {
        EXPECT_EQ(std::vector<int>({r.left, r.top, r.right, r.bottom}),
                  std::vector<int>({-1, -1, -1, -1}));
    }
    EXPECT_EQ(r.Clean(), !c.folds);

    EXPECT_EQ(r.folded > 0, c.folds) << r.folded << " folded cells";
    if (c.folds) {
        // The lower right triangles turn over in cells whose upper left ones do not.
        EXPECT_GT(r.folded, upperFolded);
    }
    if (std::string(c.name) == "mouth_small_a") {
        // About 76 cells (68 by the upper left triangles alone), where the middle line
        // is pulled up past its neighbours.
        EXPECT_NEAR(r.folded, 76, 6);
        EXPECT_NEAR(upperFolded, 68, 6);
        EXPECT_GE(r.top, 40);
        EXPECT_LE(r.bottom, 60);
    }
    if (!c.folds) {
        EXPECT_EQ(r.degenerate, 0);
    }
    if (std::string(c.name) == "translation") {
        // Every pixel moves by the same offset: only the mean's rounding is left.
        EXPECT_NEAR(minJ, 1, 1e-12);
        EXPECT_NEAR(maxJ, 1, 1e-12);
    }
    ASSERT_GE(run.check.worst.index, 0);
    EXPECT_EQ(run.check.worst.number, c.pairs[run.check.worst.index].source.number);
    EXPECT_FALSE(run.check.worst.borderHeavier);
    if (c.folds && c.heaviest >= 0) {
        EXPECT_EQ(run.check.worst.index, c.heaviest);
    }

    // Rows made on several threads (more than there are cores, so that some wait) come
    // to the check in order all the same.
    for (int threads : {2, 5}) {
        const CheckRun again = RunCheck(c, threads);
        EXPECT_TRUE(SameReport(again.check.folds, r)) << threads << " threads";
        EXPECT_EQ(again.mask, run.mask) << threads << " threads";
    }
}

// Warping with the check in the same pass: the very pixels of the plain warp, and the
// check of the positions alone, mask and all.
TEST_P(FoldFixtures, WarpWithTheCheckIsThePlainWarpAndTheCheck) {
    const FoldCase& c = GetParam();
    const int w = Fixture.width, h = Fixture.height;
    const CheckRun alone = RunCheck(c, 1);
    // A source larger than the area, so that positions outside the area read colours.
    const int sw = w + 30, sh = h + 20;
    std::vector<std::uint32_t> source(std::size_t{sw} * sh);
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x)
            source[std::size_t(y) * sw + x] = std::uint32_t(x * 37 + y * 101) & 0xFFFFFF;
    const SourceRaster in{source.data(), sw, sh, sw};
    for (int threads : {1, 3}) {
        SetWarpThreadLimit(threads);
        std::vector<std::uint32_t> plain(std::size_t{w} * h, 0xEEEEEE), both(plain);
        WarpImage(c.pairs.data(), static_cast<int>(c.pairs.size()), Fixture, in,
                  {plain.data(), w, h, w}, {c.a, 2, 0.5}, false, {});
        std::vector<std::uint8_t> mask(plain.size(), 0xEE);
        std::vector<int> rows;
        const FoldCheck check = WarpAndCheckFolds(
            c.pairs.data(), static_cast<int>(c.pairs.size()), Fixture, in, {both.data(), w, h, w},
            {c.a, 2, 0.5}, false, mask.data(), [&rows](int y) { rows.push_back(y); });
        SetWarpThreadLimit(0);
        EXPECT_EQ(both, plain) << threads << " threads";
        EXPECT_TRUE(SameReport(check.folds, alone.check.folds)) << threads << " threads";
        EXPECT_EQ(mask, alone.mask) << threads << " threads";
        EXPECT_EQ(check.worst.index, alone.check.worst.index);
        ASSERT_EQ(rows.size(), std::size_t(h));
        for (int y = 0; y < h; ++y) ASSERT_EQ(rows[y], y);
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FoldFixtures, testing::ValuesIn(FoldCases()),
                         [](const testing::TestParamInfo<FoldCase>& info) {
                             return std::string(info.param.name);
                         });

namespace {
struct HeavyCase {
    const char* name;
    std::vector<LinePair> pairs;
    WarpParams params;
    bool fixBorders;
    int x, y;
    int index;  // expected
    bool borderHeavier;
};

std::vector<HeavyCase> HeavyCases() {
    const LinePair left = Pair({10, 12}, {10, 48}, {10, 10}, {10, 50}, 7);
    const LinePair right = Pair({80, 12}, {80, 48}, {80, 10}, {80, 50}, 9);
    const LinePair pointSource = Pair({70, 30}, {70, 30}, {70, 10}, {70, 50}, 5);
    const WarpParams usual{0.001, 2, 0.5};
    return {
        {"on_the_second_line", {left, right}, usual, false, 80, 30, 1, false},
        {"near_the_first_line", {left, right}, usual, false, 12, 30, 0, false},
        {"equal_weights_go_to_the_earlier", {right, right}, usual, false, 60, 30, 0, false},
        {"a_singular_pair_takes_no_part", {pointSource, left}, usual, false, 70, 30, 1, false},
        {"negative_b_favours_the_far_line",
         {left, right},
         {0.001, -2, 0.5},
         false,
         80,
         30,
         0,
         false},
        // Both weights underflow to 0 here: their logarithms still tell them apart.
        {"underflowing_weights", {left, right}, {0.001, 5000, 0.5}, false, 70, 30, 1, false},
        {"border_pair_is_not_reported", {left, right}, usual, true, 0, 30, 0, true},
        {"without_borders_nothing_is_heavier", {left, right}, usual, false, 0, 30, 0, false},
        {"no_usable_pair", {pointSource}, usual, false, 70, 30, -1, false},
    };
}

void PrintTo(const HeavyCase& c, std::ostream* os) {
    *os << c.name;
}
}  // namespace

class HeaviestPairCases : public testing::TestWithParam<HeavyCase> {};

TEST_P(HeaviestPairCases, FindsTheStoredPairThatWeighsMost) {
    const HeavyCase& c = GetParam();
    const HeaviestPair got = FindHeaviestPair(c.pairs.data(), static_cast<int>(c.pairs.size()),
                                              {100, 60}, c.params, c.fixBorders, c.x, c.y);
    EXPECT_EQ(got.index, c.index);
    EXPECT_EQ(got.borderHeavier, c.borderHeavier);
    if (c.index >= 0) {
        EXPECT_EQ(got.number, c.pairs[c.index].source.number);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, HeaviestPairCases, testing::ValuesIn(HeavyCases()),
                         [](const testing::TestParamInfo<HeavyCase>& info) {
                             return std::string(info.param.name);
                         });

// Positions that are not numbers (no usable pair at all, which the warp's callers
// refuse) leave every cell undefined, never folded, and no worst cell.
TEST(FindFolds, PositionsWithoutAValueLeaveTheCellsUndefined) {
    const LinePair pointSource = Pair({70, 30}, {70, 30}, {70, 10}, {70, 50}, 5);
    std::vector<std::uint8_t> mask(6 * 5, 0xEE);
    const FoldCheck none = CheckFolds(&pointSource, 1, {6, 5}, {0.001, 2, 0.5}, false, mask.data());
    EXPECT_EQ(none.folds.cells, 20);
    EXPECT_EQ(none.folds.undefined, 20);
    EXPECT_EQ(none.folds.folded + none.folds.degenerate, 0);
    EXPECT_FALSE(none.folds.Clean());
    EXPECT_EQ(none.folds.minX, -1);
    EXPECT_EQ(none.worst.index, -1);
    EXPECT_EQ(std::count(mask.begin(), mask.end(), CellUndefined), 20);
}

namespace {
struct GridCase {
    const char* name;
    int at;         // the pixel of a flat 3 x 3 grid that is changed
    double sx, sy;  // to this
    int undefined;  // cells
    int folded;
    int minX, minY;  // the worst cell; -1 when every cell is undefined
};

std::vector<GridCase> GridCases() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    return {
        // Every cell has the middle pixel as a corner.
        {"infinite_middle", 4, inf, 1, 4, 0, -1, -1},
        {"nan_middle", 4, 1, nan, 4, 0, -1, -1},
        // The top-left pixel is a corner of the upper left triangle of one cell only.
        {"nan_corner", 0, nan, 0, 1, 0, 1, 0},
        // The bottom-right pixel is a corner of the lower right triangle of one cell
        // only: a check of the upper left triangles alone would miss it.
        {"infinite_far_corner", 8, inf, inf, 1, 0, 0, 0},
        // The middle pulled far out along the diagonal: the J of cells (0, 0) and
        // (1, 1) overflow to inf - inf, and those of the other two are a finite -1e300.
        {"overflowing_j", 4, 1e300, 1e300, 2, 2, 1, 0},
        // The far corner pulled back over the middle turns the lower right triangle of
        // cell (1, 1) over, and that one alone.
        {"far_corner_folded_back", 8, 0.5, 0.5, 0, 1, 1, 1},
    };
}

void PrintTo(const GridCase& c, std::ostream* os) {
    *os << c.name;
}
}  // namespace

class GridCells : public testing::TestWithParam<GridCase> {};

TEST_P(GridCells, EveryCornerOfACellCounts) {
    const GridCase& c = GetParam();
    std::vector<double> sx = {0, 1, 2, 0, 1, 2, 0, 1, 2}, sy = {0, 0, 0, 1, 1, 1, 2, 2, 2};
    sx[c.at] = c.sx;
    sy[c.at] = c.sy;
    std::vector<std::uint8_t> mask(9, 0xEE);
    const FoldReport r = FindFolds(sx.data(), sy.data(), 3, 3, mask.data());
    EXPECT_EQ(r.cells, 4);
    EXPECT_EQ(r.undefined, c.undefined);
    EXPECT_EQ(r.folded, c.folded);
    EXPECT_EQ(r.Clean(), c.undefined == 0 && c.folded == 0);
    EXPECT_EQ(r.minX, c.minX);
    EXPECT_EQ(r.minY, c.minY);
    EXPECT_EQ(std::count(mask.begin(), mask.end(), CellUndefined), c.undefined);
    EXPECT_EQ(std::count(mask.begin(), mask.end(), CellFolded), c.folded);
    if (c.folded) {
        EXPECT_LT(r.minJ, 0);
        EXPECT_EQ(mask[c.minY * 3 + c.minX], CellFolded);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, GridCells, testing::ValuesIn(GridCases()),
                         [](const testing::TestParamInfo<GridCase>& info) {
                             return std::string(info.param.name);
                         });

// The smallest J and its cell on fields with no fold, whose J is known: columns of
// widths w and rows of heights h give each cell the J w[x] h[y]. The first cell in row
// order with the least J is the one reported: a tie within a row goes to the first,
// and a later row that only equals the least does not take it; a J too small for a
// normal double is still an unfolded cell's.
TEST(FindFolds, SmallestJIsTheFirstCellWithIt) {
    struct Case {
        const char* name;
        std::vector<double> widths, heights;
        double minJ;
        int minX, minY;
    };
    const double tiny = 0x1p-1070;
    const Case cases[] = {
        {"all alike", {1, 1, 1}, {1, 1}, 1, 0, 0},
        {"tie within a row", {3, 1, 2, 1, 5}, {2, 1, 1}, 1, 1, 1},
        {"later row only equal", {2, 1, 1}, {1, 3, 1, 1}, 1, 1, 0},
        {"falling row by row", {2, 2}, {4, 3, 2, 1}, 2, 0, 3},
        {"subnormal", {1, 1, 1}, {tiny, tiny / 2, tiny}, tiny / 2, 0, 1},
        {"one column", {}, {1, 1}, 0, -1, -1},
        {"one row", {1, 2}, {}, 0, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int w = static_cast<int>(c.widths.size()) + 1,
                  h = static_cast<int>(c.heights.size()) + 1;
        std::vector<double> sx(std::size_t(w) * h), sy(sx.size());
        for (int y = 0; y < h; ++y) {
            double x0 = 0;
            for (int x = 0; x < w; ++x) {
                sx[std::size_t(y) * w + x] = x0;
                if (x + 1 < w) x0 += c.widths[x];
            }
        }
        double y0 = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) sy[std::size_t(y) * w + x] = y0;
            if (y + 1 < h) y0 += c.heights[y];
        }
        const FoldReport r = FindFolds(sx.data(), sy.data(), w, h, nullptr);
        EXPECT_EQ(r.cells, std::int64_t(w - 1) * (h - 1));
        EXPECT_EQ(r.folded + r.degenerate + r.undefined, 0);
        EXPECT_EQ(r.minX, c.minX);
        EXPECT_EQ(r.minY, c.minY);
        if (c.minX >= 0) {
            EXPECT_EQ(r.minJ, c.minJ);
        }
    }
}

// The scan fed row by row gives each row of cells as the next row comes, and keeps no
// more than the row before: rows handed in scratch that is overwritten at once.
TEST(FoldScan, TakesRowsOneAtATime) {
    const int w = 5, h = 4;
    std::vector<double> sx(w * h), sy(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) sx[y * w + x] = x, sy[y * w + x] = y;
    sx[2 * w + 3] = 3.9, sy[2 * w + 3] = 0.5;  // pulled up over the row above
    std::vector<std::uint8_t> whole(w * h);
    const FoldReport expected = FindFolds(sx.data(), sy.data(), w, h, whole.data());
    ASSERT_GT(expected.folded, 0);

    FoldScan scan(w);
    std::vector<double> rowX(w), rowY(w);
    for (int y = 0; y < h; ++y) {
        std::copy_n(sx.begin() + y * w, w, rowX.begin());
        std::copy_n(sy.begin() + y * w, w, rowY.begin());
        const std::uint8_t* kinds = scan.Add(rowX.data(), rowY.data());
        std::fill(rowX.begin(), rowX.end(), -7.0);
        if (y == 0) {
            EXPECT_EQ(kinds, nullptr);
            continue;
        }
        ASSERT_NE(kinds, nullptr);
        EXPECT_EQ(std::vector<std::uint8_t>(kinds, kinds + w),
                  std::vector<std::uint8_t>(whole.begin() + (y - 1) * w, whole.begin() + y * w))
            << "row " << y - 1;
        EXPECT_EQ(scan.Report().cells, std::int64_t{y} * (w - 1));
    }
    const std::uint8_t* last = scan.LastRow();
    EXPECT_EQ(std::count(last, last + w, CellUnfolded), w);
    EXPECT_TRUE(SameReport(scan.Report(), expected));
}
