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

// J of a cell written out from its three corners.
double LiteralJ(const Positions& at, int x, int y) {
    const auto s = [&](int px, int py) {
        const std::size_t i = static_cast<std::size_t>(py) * Fixture.width + px;
        return Vector2D{at.sx[i], at.sy[i]};
    };
    const Vector2D e1 = s(x + 1, y) - s(x, y), e2 = s(x, y + 1) - s(x, y);
    return e1.x * e2.y - e1.y * e2.x;
}

}  // namespace

class FoldFixtures : public testing::TestWithParam<FoldCase> {};

// The report and the mask against every cell's J worked out again: the counts, the
// smallest J and its cell, the box of the folded cells, and the pair at the worst.
TEST_P(FoldFixtures, ReportAgreesWithEveryCell) {
    const FoldCase& c = GetParam();
    const int w = Fixture.width, h = Fixture.height;
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(w) * h, 0xEE);
    const FoldCheck check = CheckFolds(c.pairs.data(), static_cast<int>(c.pairs.size()), Fixture,
                                       {c.a, 2, 0.5}, false, mask.data());
    const FoldReport& r = check.folds;
    const Positions at = PositionsOf(c);

    long folded = 0, degenerate = 0;
    double minJ = std::numeric_limits<double>::infinity(), maxJ = -minJ;
    int minX = -1, minY = -1, left = w, top = h, right = -1, bottom = -1;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::uint8_t got = mask[static_cast<std::size_t>(y) * w + x];
            if (x == w - 1 || y == h - 1) {
                ASSERT_EQ(got, CellUnfolded) << "no cell at " << x << "," << y;
                continue;
            }
            const double j = LiteralJ(at, x, y);
            ASSERT_TRUE(std::isfinite(j)) << x << "," << y;
            const std::uint8_t kind = j < 0 ? CellFolded : j == 0 ? CellDegenerate : CellUnfolded;
            ASSERT_EQ(got, kind) << "cell " << x << "," << y << ", J = " << j;
            folded += kind == CellFolded;
            degenerate += kind == CellDegenerate;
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

    EXPECT_EQ(r.folded > 0, c.folds) << r.folded << " folded cells";
    if (std::string(c.name) == "mouth_small_a") {
        // About 68 cells, where the middle line is pulled up past its neighbours.
        EXPECT_NEAR(r.folded, 68, 8);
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
    ASSERT_GE(check.worst.index, 0);
    EXPECT_EQ(check.worst.number, c.pairs[check.worst.index].source.number);
    EXPECT_FALSE(check.worst.borderHeavier);
    if (c.folds && c.heaviest >= 0) {
        EXPECT_EQ(check.worst.index, c.heaviest);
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
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const LinePair pointSource = Pair({70, 30}, {70, 30}, {70, 10}, {70, 50}, 5);
    std::vector<std::uint8_t> mask(6 * 5, 0xEE);
    const FoldCheck none = CheckFolds(&pointSource, 1, {6, 5}, {0.001, 2, 0.5}, false, mask.data());
    EXPECT_EQ(none.folds.cells, 20);
    EXPECT_EQ(none.folds.undefined, 20);
    EXPECT_EQ(none.folds.folded + none.folds.degenerate, 0);
    EXPECT_EQ(none.folds.minX, -1);
    EXPECT_EQ(none.worst.index, -1);
    EXPECT_EQ(std::count(mask.begin(), mask.end(), CellUndefined), 20);

    // One infinite position in an otherwise flat 3 x 3 grid: the cells that have it as
    // a corner are undefined, the rest are measured.
    std::vector<double> sx = {0, 1, 2, 0, 1, 2, 0, 1, 2}, sy = {0, 0, 0, 1, 1, 1, 2, 2, 2};
    sx[4] = inf;
    const FoldReport r = FindFolds(sx.data(), sy.data(), 3, 3, nullptr);
    EXPECT_EQ(r.cells, 4);
    EXPECT_EQ(r.undefined, 3);  // (0,1), (1,0) and (1,1) touch pixel (1,1)
    EXPECT_EQ(r.minJ, 1);
    EXPECT_EQ(r.minX, 0);
    EXPECT_EQ(r.minY, 0);
    sx[4] = nan;
    EXPECT_EQ(FindFolds(sx.data(), sy.data(), 3, 3, nullptr).undefined, 3);
}
