/*
 * Checks how a line pair is moved to a moment between two frames and how two images are blended at
 * that moment. A frame number becomes a time from 0 to 1, which places the lines by endpoint or
 * polar motion; for the dissolve, a time becomes an integer weight out of 65536 that mixes pixels
 * channel by channel.
 */
#include "line_moments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "dissolve.h"

namespace {

FeatureLine Line(Vector2D p, Vector2D q) {
    return FeatureLine(3, ViewId::Target, p, q, 0x123456, PenSolid);
}

// The direction runs from p to q, so swapping the ends turns the angle by half a circle.
double AngleOf(const FeatureLine& line) {
    return std::atan2(line.q.y - line.p.y, line.q.x - line.p.x);
}

double LengthOf(const FeatureLine& line) {
    return std::hypot(line.q.x - line.p.x, line.q.y - line.p.y);
}

TEST(LineMoments, FrameTimesAreOneDivision) {
    EXPECT_EQ(FrameTime(0, 2), 0.0);
    EXPECT_EQ(FrameTime(1, 2), 1.0);
    EXPECT_EQ(FrameTime(50, 101), 0.5);
    // The divisor is the frame count less one, so that the last frame lands on 1: frame 1 of 4 is
    // at 1/3.
    EXPECT_EQ(FrameTime(1, 4), 1.0 / 3);
    EXPECT_EQ(FrameTime(999, 1000), 1.0);
}

// At both ends the stored doubles come back exactly, in either motion, whatever the
// lines; and a coordinate that does not move never moves.
TEST(LineMoments, EndsAreExactAndStillCoordinatesStayPut) {
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> coordinate(-1e3, 1e3);
    for (int i = 0; i < 1000; ++i) {
        // The tiny 1e-20 would be lost if the start were rebuilt from a centre and a length, so
        // the ends must return the stored values themselves. The 7.1 is shared by both lines and
        // serves as the still coordinate.
        const FeatureLine from = Line({coordinate(random), 1e-20}, {coordinate(random), 7.1});
        const FeatureLine to = Line({coordinate(random), 1}, {coordinate(random), 7.1});
        for (const LineMotion motion : {LineMotion::Endpoints, LineMotion::Polar}) {
            const FeatureLine start = LineAt(from, to, 0, motion),
                              end = LineAt(from, to, 1, motion);
            ASSERT_EQ(start.p, from.p);
            ASSERT_EQ(start.q, from.q);
            ASSERT_EQ(end.p, to.p);
            ASSERT_EQ(end.q, to.q);
        }
        for (const double t : {0.1, 0.5, 0.77}) {
            const FeatureLine mid = LineAt(from, to, t, LineMotion::Endpoints);
            // Holds because the difference is exactly zero, so nothing is added; a blend of (1 -
            // t) and t times 7.1 could be off by a rounding.
            ASSERT_EQ(mid.q.y, 7.1);
            ASSERT_EQ(mid.p.x, from.p.x + t * (to.p.x - from.p.x));
        }
    }
}

TEST(LineMoments, PolarTurnsTheShorterWayAndKeepsCentreAndLength) {
    const double pi = std::numbers::pi;
    // Expected values are for t = 0.5. Across the back, the angles lie just either side of pi, so
    // the short way passes through pi and not 0. A reversed line has two equally short ways and
    // must take the positive one, to pi / 2. The growing line goes from length 2 to 6, hence 4.
    const struct {
        const char* name;
        FeatureLine from, to;
        double angleAtHalf, lengthAtHalf;
        Vector2D centreAtHalf;
    } cases[] = {
        {"a quarter turn", Line({-1, 0}, {1, 0}), Line({0, -1}, {0, 1}), pi / 4, 2, {0, 0}},
        {"across the back",
         Line({0, 0}, {-10, 1}),
         Line({0, 0}, {-10, -1}),
         pi,
         std::hypot(10.0, 1.0),
         {-5, 0}},
        {"reversed: half a turn forward",
         Line({0, 0}, {4, 0}),
         Line({4, 0}, {0, 0}),
         pi / 2,
         4,
         {2, 0}},
        {"growing and moving", Line({0, 0}, {2, 0}), Line({10, 10}, {16, 10}), 0, 4, {7, 5}},
    };
    for (const auto& c : cases) {
        const FeatureLine half = LineAt(c.from, c.to, 0.5, LineMotion::Polar);
        // The remainder drops whole turns, so an angle of -pi matches an expected pi.
        EXPECT_NEAR(std::remainder(AngleOf(half) - c.angleAtHalf, 2 * pi), 0, 1e-12) << c.name;
        EXPECT_NEAR(LengthOf(half), c.lengthAtHalf, 1e-12) << c.name;
        EXPECT_NEAR(0.5 * (half.p.x + half.q.x), c.centreAtHalf.x, 1e-12) << c.name;
        EXPECT_NEAR(0.5 * (half.p.y + half.q.y), c.centreAtHalf.y, 1e-12) << c.name;
        // Endpoints move straight, so a turning line shrinks on the way; polar keeps turning.
        const FeatureLine straight = LineAt(c.from, c.to, 0.5, LineMotion::Endpoints);
        EXPECT_EQ(straight.p, 0.5 * (c.from.p + c.to.p)) << c.name;
    }
}

TEST(LineMoments, PairsKeepTheirSourceLines) {
    const LinePair stored[] = {{Line({1, 2}, {3, 4}), Line({5, 6}, {7, 8})}};
    LinePair out[1];
    // Only the target is replaced, by the line a quarter of the way from source to target: p.x is
    // 1 + 0.25 * (5 - 1) = 2.
    PairsAt(stored, 1, 0.25, LineMotion::Endpoints, out);
    EXPECT_EQ(out[0].source.p, stored[0].source.p);
    EXPECT_EQ(out[0].source.q, stored[0].source.q);
    EXPECT_EQ(out[0].target.p, (Vector2D{2, 3}));
    EXPECT_EQ(out[0].target.q, (Vector2D{4, 5}));
    EXPECT_EQ(out[0].target.number, 3);
}

TEST(Dissolve, WeightsRoundHalvesUp) {
    EXPECT_EQ(DissolveWeight(0), 0u);
    EXPECT_EQ(DissolveWeight(1), 65536u);
    EXPECT_EQ(DissolveWeight(0.5), 32768u);
    EXPECT_EQ(DissolveWeight(0.5 / 65536), 1u);
    // Just under a half must give 0. Adding 0.5 and truncating would fail here, because that sum
    // itself rounds up to 1.0 in double precision.
    EXPECT_EQ(DissolveWeight(std::nextafter(0.5 / 65536, 0.0)), 0u);
    EXPECT_EQ(DissolveWeight(1.0 / 3), 21845u);  // 21845.33
    EXPECT_EQ(DissolveWeight(2.0 / 3), 43691u);  // 43690.67
}

TEST(Dissolve, ChannelsInIntegersAndEqualPixelsStayEqual) {
    const struct {
        std::uint32_t c0, c1, m, expected;
    } cases[] = {
        {0x000000, 0xFFFFFF, 32768, 0x808080},  // 127.5 rounds up
        {0x0000FF, 0x000000, 32768, 0x000080}, {0x102030, 0x302010, 0, 0x102030},
        {0x102030, 0x302010, 65536, 0x302010}, {0x000001, 0x000002, 16384, 0x000001},  // 1.25
        {0x000001, 0x000002, 49152, 0x000002},                                         // 1.75
    };
    for (const auto& c : cases)
        EXPECT_EQ(DissolveColor(c.c0, c.c1, c.m), c.expected) << std::hex << c.c0 << " " << c.c1;
    // The three channels differ from one another and each takes all 256 values as v runs. The two
    // shares add up to 65536, so mixing a value with itself must give it back at whatever weight.
    for (std::uint32_t v = 0; v < 256; ++v)
        for (const std::uint32_t m : {0u, 1u, 12345u, 32768u, 65535u, 65536u}) {
            const std::uint32_t c = v | (255 - v) << 8 | (v ^ 0x5A) << 16;
            ASSERT_EQ(DissolveColor(c, c, m), c) << v << " " << m;
        }
    std::uint32_t a[] = {0x000000, 0x123456}, b[] = {0xFFFFFF, 0x123456};
    // The output is also the first input, so blending in place has to work.
    Dissolve(a, b, a, 2, 32768);
    EXPECT_EQ(a[0], 0x808080u);
    EXPECT_EQ(a[1], 0x123456u);
}

}  // namespace
