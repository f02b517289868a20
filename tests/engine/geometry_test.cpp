/*
 * Pins down the vector operators, line construction and length, and the point-hit test, using
 * exact comparisons because the chosen inputs give results that doubles hold exactly. Each
 * NearCase row runs as a test of its own.
 */
#include "geometry.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Vector2D, ArithmeticAndComparison) {
    EXPECT_EQ(Vector2D{}, (Vector2D{0, 0}));
    EXPECT_EQ((Vector2D{5, 1} - Vector2D{2, 3}), (Vector2D{3, -2}));
    EXPECT_EQ((Vector2D{5, 1} + Vector2D{2, 3}), (Vector2D{7, 4}));
    Vector2D a{1, 2};
    Vector2D& same = (a += Vector2D{0.5, -4});
    EXPECT_EQ(&same, &a);
    EXPECT_EQ(a, (Vector2D{1.5, -2}));
    EXPECT_EQ((2.0 * Vector2D{1.5, -3}), (Vector2D{3, -6}));
    EXPECT_TRUE((Vector2D{2, 5} == Vector2D{2, 5}));
    // Equality has no tolerance: a difference of 1e-7 already makes two vectors unequal.
    EXPECT_FALSE((Vector2D{2, 5} == Vector2D{2, 5.0000001}));
    EXPECT_EQ(Dot({1, 2}, {3, -4}), -5.0);
    EXPECT_EQ(SquaredMagnitude({3, 4}), 25.0);
    EXPECT_EQ(Magnitude({3, 4}), 5.0);
    // The turn maps (x, y) to (y, -x), so (3, 4) gives (4, -3).
    EXPECT_EQ(Perpendicular({1, 0}), (Vector2D{0, -1}));
    EXPECT_EQ(Perpendicular({3, 4}), (Vector2D{4, -3}));
    EXPECT_EQ(Perpendicular({-2, 1}), (Vector2D{1, 2}));
}

TEST(FeatureLine, ConstructorAndLength) {
    FeatureLine line;
    // Set first, so that the zeros checked below must come from the line assigned over them.
    line.active[0] = line.active[1] = 1;
    line = FeatureLine(7, ViewId::None, {0, 0}, {3, 4}, 0x123456, PenDotted);
    EXPECT_EQ(line.number, 7);
    EXPECT_EQ(line.color, 0x123456);
    EXPECT_EQ(line.penStyle, PenDotted);
    EXPECT_EQ(line.active[0], 0);
    EXPECT_EQ(line.active[1], 0);
    EXPECT_EQ(LineLength(line), 5.0);
    EXPECT_EQ(LineLength(FeatureLine(0, ViewId::None, {3, 4}, {0, 0}, 0, 0)), 5.0);
    EXPECT_EQ(LineLength(FeatureLine(0, ViewId::None, {2, 2}, {2, 2}, 0, 0)), 0.0);

    const LinePair slot;
    EXPECT_EQ(slot.source.p, Vector2D{});
    EXPECT_EQ(slot.target.q, Vector2D{});
    EXPECT_EQ(LineLength(slot.source), 0.0);
}

struct NearCase {
    Vector2D point;
    int x, y, tolerance;
    bool near;
};

class NearPointTest : public testing::TestWithParam<NearCase> {};

TEST_P(NearPointTest, SquareBoxWithTruncatedOffsets) {
    const NearCase c = GetParam();
    EXPECT_EQ(NearPoint(c.point, c.x, c.y, c.tolerance), c.near)
        << "point (" << c.point.x << ", " << c.point.y << ") at " << c.x << ", " << c.y;
}

// Offsets are cut toward zero, then compared with an inclusive tolerance: 15 - 10.5 = 4.5 becomes
// 4 and is near, 5 - 10.5 = -5.5 becomes -5 and is not. The first row is 4 away on both axes, so
// the region is a square, not a circle.
INSTANTIATE_TEST_SUITE_P(
    Cases, NearPointTest,
    testing::Values(NearCase{{10, 10}, 14, 6, 4, true}, NearCase{{10, 10}, 15, 10, 4, false},
                    NearCase{{10.5, 10}, 15, 10, 4, true}, NearCase{{10.5, 10}, 5, 10, 4, false},
                    NearCase{{10, 10}, 6, 14, 4, true}, NearCase{{10, 10}, 14, 15, 4, false},
                    NearCase{{10, 5.1}, 10, 10, 4, true}, NearCase{{10, 5.0}, 10, 10, 4, false},
                    // Coordinates no integer can hold never count as near, and never trap.
                    NearCase{{1e300, 0}, 0, 0, 4, false}, NearCase{{0, -1e300}, 0, 0, 4, false},
                    NearCase{{std::nan(""), 0}, 0, 0, 4, false}));
