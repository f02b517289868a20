#include "line_scale.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(LineScale, PixelCentresMapOntoPixelCentres) {
    const WorkArea small{450, 300}, big{6000, 4000};
    // The first and last pixel centres of each axis land on the first and last of the other.
    EXPECT_EQ(ScalePoint({-0.5, -0.5}, small, big), (Vector2D{-0.5, -0.5}));
    EXPECT_EQ(ScalePoint({449.5, 299.5}, small, big), (Vector2D{5999.5, 3999.5}));
    const Vector2D mid = ScalePoint({224.5, 149.5}, small, big);
    EXPECT_EQ(mid, (Vector2D{2999.5, 1999.5}));
    // The same size changes nothing, bit for bit.
    for (const Vector2D p : {Vector2D{0.1, 7.3}, Vector2D{-3, 1e6}, Vector2D{449, 0}})
        EXPECT_EQ(ScalePoint(p, small, small), p);
}

TEST(LineScale, PairsAndTheWeightOffsetScaleTogether) {
    LinePair pair{FeatureLine(7, ViewId::Source, {10, 20}, {30, 40}, 0x123456, PenSolid),
                  FeatureLine(7, ViewId::Target, {11, 21}, {31, 41}, 0x123456, PenSolid)};
    ScalePairs(&pair, 1, {100, 50}, {200, 200});
    EXPECT_EQ(pair.source.p, (Vector2D{20.5, 81.5}));
    EXPECT_EQ(pair.target.q, (Vector2D{62.5, 165.5}));
    EXPECT_EQ(pair.source.color, 0x123456);
    EXPECT_EQ(pair.target.number, 7);
    EXPECT_DOUBLE_EQ(ScaleWeightOffset(0.5, {100, 50}, {200, 200}), 0.5 * std::sqrt(8.0));
}

TEST(LineScale, AspectRatiosWithinAResizesRounding) {
    const struct {
        WorkArea one, other;
        bool same;
    } cases[] = {
        {{6000, 4000}, {450, 300}, true},
        {{4000, 6000}, {347, 520}, true},   // 346.67 rounded up
        {{6000, 1000}, {450, 75}, true},    // a panorama
        {{6000, 1000}, {450, 76}, true},    // one pixel off
        {{6000, 1000}, {450, 77}, false},   // two
        {{6000, 4000}, {450, 520}, false},  // portrait against landscape
        {{450, 300}, {6000, 4000}, true},   // either order
        {{7, 7}, {7, 7}, true},
        {{100, 100}, {50, 80}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SameAspect(c.one, c.other), c.same)
            << c.one.width << "x" << c.one.height << " against " << c.other.width << "x"
            << c.other.height;
}
