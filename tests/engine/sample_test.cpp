// Every build's bilinear read of a row against the literal read, on the points where
// a vector read is most likely to slip: the edges, just outside them, far outside,
// and points that are not numbers; and the positions to read at, handed row by row.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "raster.h"
#include "row_kernels.h"
#include "warp.h"

namespace {

// The read as the warp defines it: the four neighbours, outside ones black, blended.
std::uint32_t LiteralRead(const SourceRaster& src, double sx, double sy) {
    if (!(std::fabs(sx) < 1e9 && std::fabs(sy) < 1e9)) return 0;  // every neighbour outside
    const int x0 = static_cast<int>(std::floor(sx)), y0 = static_cast<int>(std::floor(sy));
    const double fx = 1 - (sx - x0), fy = 1 - (sy - y0);
    return BlendColor(BlendColor(ReadPixel(src, x0, y0), ReadPixel(src, x0 + 1, y0), fx),
                      BlendColor(ReadPixel(src, x0, y0 + 1), ReadPixel(src, x0 + 1, y0 + 1), fx),
                      fy);
}

// Coordinates for an axis of n pixels: fractions over and around it, and the values
// at and beside its edges and beyond any raster.
std::vector<double> Coordinates(std::mt19937_64& rng, int n, int count) {
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> v = {-0.0,
                             0.0,
                             -1.0,
                             std::nextafter(-1.0, -2.0),
                             std::nextafter(-1.0, 0.0),
                             -0.5,
                             -1e-300,
                             std::nextafter(0.0, 1.0),
                             n - 1.0,
                             n - 0.5,
                             std::nextafter(n - 1.0, 0.0),
                             std::nextafter(n - 1.0, n * 2.0),
                             double(n),
                             std::nextafter(double(n), 0.0),
                             n + 0.25,
                             -2.0,
                             -1.5,
                             2147483647.5,
                             -2147483649.0,
                             0x1p53,
                             1e300,
                             -1e300,
                             inf,
                             -inf,
                             std::numeric_limits<double>::quiet_NaN()};
    std::uniform_real_distribution<double> around(-2.5, n + 1.5);
    std::uniform_int_distribution<int> whole(-2, n + 1);
    for (int i = 0; i < count; ++i) v.push_back(i % 4 == 0 ? whole(rng) : around(rng));
    return v;
}

}  // namespace

TEST(SampleRow, EveryBuildReadsAsTheLiteralRead) {
    std::mt19937_64 rng(5);
    // Odd sizes, a stride beyond the width, and values above every colour in the
    // raster (they read as black).
    for (const auto [width, height, stride] :
         {std::array{13, 7, 16}, std::array{1, 1, 1}, std::array{2, 3, 5}, std::array{9, 1, 9}}) {
        std::vector<std::uint32_t> pixels(std::size_t(stride) * height);
        std::uniform_int_distribution<std::uint32_t> colour(0, 0xFFFFFF);
        const std::uint32_t edges[] = {0xFFFFFFu, 0x1000000u, 0xFFFFFFFFu, 0x80FF00FFu, 0};
        for (std::uint32_t& p : pixels) {
            const std::uint64_t pick = rng() % 12;
            p = pick < 5 ? edges[pick] : colour(rng);
        }
        const SourceRaster src{pixels.data(), width, height, stride};

        const std::vector<double> xs = Coordinates(rng, width, 300);
        const std::vector<double> ys = Coordinates(rng, height, 300);
        std::vector<double> sx, sy;
        std::vector<std::uint32_t> expected;
        for (int i = 0; i < 20000; ++i) {
            sx.push_back(xs[rng() % xs.size()]);
            sy.push_back(ys[rng() % ys.size()]);
            expected.push_back(LiteralRead(src, sx.back(), sy.back()));
        }
        for (RowKernel k : {RowKernel::Plain, RowKernel::Avx2, RowKernel::Avx512}) {
            if (!RowKernelRuns(k)) continue;
            const SampleRow sample = ChooseSampleRow(k, src);
            // Rows of every length up to two vectors and more, from every start, so
            // that each lane and each tail are exercised.
            for (int start = 0; start < 9; ++start) {
                for (int n : {0, 1, 7, 8, 9, 15, 16, 17, 1003}) {
                    std::vector<std::uint32_t> out(n + 1, 0xABCDEF);
                    sample(src, sx.data() + start, sy.data() + start, n, out.data());
                    for (int i = 0; i < n; ++i) {
                        ASSERT_EQ(out[i], expected[start + i])
                            << RowKernelName(k) << " " << width << "x" << height << ": ("
                            << std::hexfloat << sx[start + i] << ", " << sy[start + i] << ")";
                    }
                    EXPECT_EQ(out[n], 0xABCDEFu) << "written past the row";
                }
            }
        }
    }
}

TEST(SampleRow, RastersBeyond32BitOffsetsAreReadThePlainWay) {
    // Never read: only the choice is asked.
    const SourceRaster huge{nullptr, 1000, 3000000, 1000};
    for (RowKernel k : {RowKernel::Plain, RowKernel::Avx2, RowKernel::Avx512})
        EXPECT_EQ(ChooseSampleRow(k, huge), &PlainSampleRow) << RowKernelName(k);
    const SourceRaster small{nullptr, 1000, 2000, 1000};
    if (RowKernelRuns(RowKernel::Avx2)) {
        EXPECT_EQ(ChooseSampleRow(RowKernel::Avx2, small), &Avx2SampleRow);
    }
}

namespace {
LinePair Pair(Vector2D sp, Vector2D sq, Vector2D tp, Vector2D tq) {
    return {FeatureLine(1, ViewId::None, sp, sq, 0, PenSolid),
            FeatureLine(1, ViewId::None, tp, tq, 0, PenSolid)};
}
}  // namespace

// Positions handed row by row on a wide area, where only a part of the rows fits the
// ring between the threads and the report, and a report that now and then takes its
// time lets the threads run up to the bound: every row in order, with the bits of the
// positions held whole, the row before unchanged while the next is handed, and the
// warp that hands them writing the plain warp's pixels. The work on neighbouring rows
// has run once on each pair of rows, the right ones, by the time the lower is handed.
TEST(PositionRows, RowsComeInOrderAndStayWhileTheNextComes) {
    const WorkArea area{2400, 160};
    const std::vector<LinePair> pairs = {Pair({300, 20}, {2000, 140}, {320, 30}, {1980, 120}),
                                         Pair({100, 150}, {2300, 10}, {90, 140}, {2310, 30})};
    const WarpParams params{0.5, 2, 0.5};
    const std::size_t w = area.width, n = w * area.height;
    std::vector<double> sx(n), sy(n);
    SamplePositions(pairs.data(), 2, area, params, true, sx.data(), sy.data(), {});
    std::vector<std::uint32_t> source(n);
    for (std::size_t i = 0; i < n; ++i) source[i] = std::uint32_t(i * 2654435761u) & 0xFFFFFF;
    const SourceRaster in{source.data(), area.width, area.height, area.width};
    std::vector<std::uint32_t> plain(n);
    WarpImage(pairs.data(), 2, area, in, {plain.data(), area.width, area.height, area.width},
              params, true, {});

    for (int threads : {2, 3}) {
        for (bool warp : {false, true}) {
            SetWarpThreadLimit(threads);
            int expected = 0;
            const double *lastX = nullptr, *lastY = nullptr;
            const auto take = [&](int y, const double* rx, const double* ry) {
                ASSERT_EQ(y, expected++);
                // Time for the threads to run up to the bound, before the rows are read.
                if (y % 16 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
                if (y > 0) {
                    ASSERT_TRUE(std::equal(lastX, lastX + w, sx.begin() + (y - 1) * w) &&
                                std::equal(lastY, lastY + w, sy.begin() + (y - 1) * w))
                        << "row " << y - 1 << " changed while row " << y << " came";
                }
                ASSERT_TRUE(std::memcmp(rx, sx.data() + y * w, w * sizeof(double)) == 0 &&
                            std::memcmp(ry, sy.data() + y * w, w * sizeof(double)) == 0)
                    << "row " << y;
                lastX = rx, lastY = ry;
            };
            // Per pair of rows: how often the work ran on it, and whether its rows were right.
            std::vector<std::atomic<int>> runs(area.height), wrong(area.height);
            const NeighbourWork neighbours{
                [&](int y, const double* tx, const double* ty, const double* bx, const double* by) {
                    runs[y].fetch_add(1);
                    const bool right =
                        std::memcmp(tx, sx.data() + y * w, w * sizeof(double)) == 0 &&
                        std::memcmp(ty, sy.data() + y * w, w * sizeof(double)) == 0 &&
                        std::memcmp(bx, sx.data() + (y + 1) * w, w * sizeof(double)) == 0 &&
                        std::memcmp(by, sy.data() + (y + 1) * w, w * sizeof(double)) == 0;
                    if (!right) wrong[y].fetch_add(1);
                }};
            const auto takeAfterNeighbours = [&](int y, const double* rx, const double* ry) {
                if (y > 0) {
                    ASSERT_EQ(runs[y - 1].load(), 1) << "rows " << y - 1 << " and " << y;
                    ASSERT_EQ(wrong[y - 1].load(), 0) << "rows " << y - 1 << " and " << y;
                }
                take(y, rx, ry);
            };
            std::vector<std::uint32_t> pixels(n, 0xABCDEF);
            if (warp) {
                WarpImageWithPositions(pairs.data(), 2, area, in,
                                       {pixels.data(), area.width, area.height, area.width}, params,
                                       true, takeAfterNeighbours, neighbours);
            } else {
                PositionRows(pairs.data(), 2, area, params, true, takeAfterNeighbours, neighbours);
            }
            EXPECT_EQ(runs[area.height - 1].load(), 0) << "the last row has no row below";
            SetWarpThreadLimit(0);
            EXPECT_EQ(expected, area.height) << threads << " threads";
            if (warp) {
                EXPECT_TRUE(pixels == plain) << threads << " threads";
            }
        }
    }
}
