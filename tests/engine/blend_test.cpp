#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "raster.h"

struct BlendCase {
    std::uint32_t c1, c2;
    double f;
    std::uint32_t expected;
};

class BlendColorTest : public testing::TestWithParam<BlendCase> {};

TEST_P(BlendColorTest, PerChannelTruncated) {
    const BlendCase c = GetParam();
    EXPECT_EQ(BlendColor(c.c1, c.c2, c.f), c.expected)
        << std::hex << "c1 " << c.c1 << " c2 " << c.c2 << " f " << c.f;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlendColorTest,
    testing::Values(BlendCase{0x00123456, 0x00ABCDEF, 1.0, 0x00123456},
                    BlendCase{0x00FFFFFF, 0x00000000, 1.0, 0x00FFFFFF},
                    BlendCase{0x00123456, 0x00ABCDEF, 0.0, 0x00ABCDEF},
                    BlendCase{0x00FFFFFF, 0xFFFFFFFF, 0.5, 0x007F7F7F},
                    BlendCase{0xFFFFFFFF, 0x00FFFFFF, 0.5, 0x007F7F7F},
                    BlendCase{0x01000000, 0xFF000000, 0.25, 0x00000000},
                    // each channel on its own: red 200/100, green 0/30, blue 10/255
                    BlendCase{0x000A00C8, 0x00FF1E64, 0.5, 0x00840F96},
                    BlendCase{0x000000FF, 0x00000000, 0.999, 0x000000FE},
                    // weights outside 0..1 never trap; the low 8 bits are kept
                    BlendCase{0x000000FF, 0x00000000, 2.0, 0x000000FE}));

TEST(BlendColor, WeightsFarOutsideTheRangeNeverTrap) {
    // 255 * 1e6 fits 32 bits and keeps its low byte; beyond 32 bits, and for infinite
    // or undefined values, a channel is 0.
    EXPECT_EQ(BlendColor(0x000000FF, 0, 1e6), 0x000000C0u);
    EXPECT_EQ(BlendColor(0x000000FF, 0, -1e6), 0x00000040u);
    for (double f : {1e7, 1e300, -1e300, double(INFINITY), double(NAN)})
        EXPECT_EQ(BlendColor(0x00FFFFFF, 0x00000000, f), 0u) << f;
}
