#include "warp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "reference_warp.h"
#include "row_kernels.h"
#include "row_runner.h"
#include "sample.h"
#include "weight_power.h"

namespace {

std::uint32_t Pattern(int x, int y) {
    const std::uint32_t r = (x * 37 + y * 11) & 0xFF;
    const std::uint32_t g = (x * 5 + y * 13 + 40) & 0xFF;
    const std::uint32_t b = ((x ^ y) * 7 + 3) & 0xFF;
    return r | (g << 8) | (b << 16);
}

ReferencePicture MakePicture(int w, int h) {
    ReferencePicture pic{w, h, std::vector<std::uint32_t>(static_cast<std::size_t>(w) * h)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pic.Set(x, y, Pattern(x, y));
    return pic;
}

LinePair Pair(Vector2D sp, Vector2D sq, Vector2D tp, Vector2D tq) {
    return {FeatureLine(0, ViewId::None, sp, sq, 0xFF, PenSolid),
            FeatureLine(0, ViewId::None, tp, tq, 0xFF, PenSolid)};
}

// A unit horizontal target line at the origin whose source twin is moved by (dx, dy):
// with b = 0 every pixel samples exactly the point (x + dx, y + dy).
LinePair Shift(double dx, double dy) {
    return Pair({dx, dy}, {dx + 1, dy}, {0, 0}, {1, 0});
}

constexpr std::uint32_t Sentinel = 0x00ABCDEF;

struct EngineRun {
    std::vector<std::uint32_t> pixels;
    std::vector<int> rows;
};

EngineRun RunEngine(const std::vector<LinePair>& pairs, WorkArea area, const ReferencePicture& src,
                    const WarpParams& params, bool fixBorders, int threads = 0) {
    EngineRun run{std::vector<std::uint32_t>(src.pixels.size(), Sentinel), {}};
    const SourceRaster in{src.pixels.data(), src.width, src.height, src.width};
    const TargetRaster out{run.pixels.data(), src.width, src.height, src.width};
    SetWarpThreadLimit(threads);
    WarpImage(pairs.data(), static_cast<int>(pairs.size()), area, in, out, params, fixBorders,
              [&run](int row) { run.rows.push_back(row); });
    SetWarpThreadLimit(0);
    return run;
}

std::string FirstMismatch(const std::vector<std::uint32_t>& expected,
                          const std::vector<std::uint32_t>& got, int width) {
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] != got[i]) {
            char text[120];
            std::snprintf(text, sizeof text, "pixel (%zu, %zu): expected %06X, got %06X", i % width,
                          i / width, expected[i], got[i]);
            return text;
        }
    }
    return "";
}

}  // namespace

TEST(WarpImage, WholeNumberSamplesCopyTheSourceExactly) {
    const ReferencePicture src = MakePicture(16, 12);
    const WorkArea area{10, 8};
    // Positions beyond the work area but inside the picture read the picture itself;
    // only positions outside the picture read black.
    for (const auto& [dx, dy] :
         std::vector<std::pair<int, int>>{{0, 0}, {3, 2}, {-2, 5}, {7, -4}}) {
        const EngineRun run = RunEngine({Shift(dx, dy)}, area, src, {0.001, 0, 0.5}, false);
        for (int y = 0; y < src.height; ++y) {
            for (int x = 0; x < src.width; ++x) {
                std::uint32_t expected = Sentinel;
                if (x < area.width && y < area.height) {
                    const std::uint32_t c = src.Get(x + dx, y + dy);
                    expected = c > 0xFFFFFF ? 0 : c;
                }
                ASSERT_EQ(run.pixels[y * src.width + x], expected)
                    << "shift " << dx << "," << dy << " at " << x << "," << y;
            }
        }
    }
}

TEST(WarpImage, HalfPixelLeftOfTheRasterBlendsWithBlack) {
    const ReferencePicture src = MakePicture(16, 12);
    const EngineRun run = RunEngine({Shift(-0.5, 0)}, {16, 12}, src, {0.001, 0, 0.5}, false);
    const std::uint32_t c = src.Get(0, 10);
    const std::uint32_t halved = ((c & 0xFF) * 5 / 10) | (((c >> 8) & 0xFF) * 5 / 10) << 8 |
                                 (((c >> 16) & 0xFF) * 5 / 10) << 16;
    EXPECT_EQ(run.pixels[10 * 16 + 0], halved);
    EXPECT_EQ(run.pixels[10 * 16 + 5], BlendColor(src.Get(4, 10), src.Get(5, 10), 0.5));
}

TEST(WarpImage, ZeroBAveragesProposalsAndSkipsSingularPairs) {
    const ReferencePicture src = MakePicture(16, 12);
    const WorkArea area{12, 10};
    const std::vector<LinePair> plain = {Shift(2, 0), Shift(4, 0)};
    const EngineRun base = RunEngine(plain, area, src, {0.001, 0, 0.5}, false);
    for (int y = 0; y < area.height; ++y)
        for (int x = 0; x < area.width; ++x) {
            const std::uint32_t c = src.Get(x + 3, y);
            ASSERT_EQ(base.pixels[y * 16 + x], c > 0xFFFFFF ? 0 : c) << x << "," << y;
        }
    // A pair whose target line is a point, or whose source line is, takes no part.
    const LinePair targetPoint = Pair({0, 0}, {9, 9}, {5, 5}, {5, 5});
    const LinePair sourcePoint = Pair({3, 3}, {3, 3}, {0, 0}, {8, 1});
    for (const LinePair& singular : {targetPoint, sourcePoint}) {
        std::vector<LinePair> pairs = plain;
        pairs.insert(pairs.begin() + 1, singular);
        EXPECT_EQ(RunEngine(pairs, area, src, {0.001, 0, 0.5}, false).pixels, base.pixels);
    }
}

TEST(WarpImage, ExtremeExponentsStillGiveTheWeightedMean) {
    // From three rows off the line on, every weight underflows (b = 1000) or overflows
    // (b = -1000; b = 1e300 everywhere). The mean of a single proposal is that
    // proposal, so those rows are copied exactly instead of turning black.
    const ReferencePicture src = MakePicture(16, 12);
    for (double b : {1000.0, -1000.0, 1e300}) {
        const EngineRun run = RunEngine({Shift(0, 0)}, {16, 12}, src, {0.001, b, 0.5}, false);
        for (int y = 3; y < 12; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(run.pixels[y * 16 + x], src.Get(x, y))
                    << "b = " << b << " at " << x << "," << y;
    }
}

namespace {
// The weighted mean position of a pixel, worked out in long double from the pairs
// alone: its range reaches far below the smallest double, so sums that are subnormal
// (or zero) as doubles are ordinary numbers here.
struct WideMean {
    long double wsum = 0, x = 0, y = 0;
};

WideMean WideMeanAt(const std::vector<LinePair>& pairs, const WarpParams& prm, int px, int py) {
    using L = long double;
    WideMean m;
    L ax = 0, ay = 0;
    for (const LinePair& pair : pairs) {
        const L tpx = pair.target.p.x, tpy = pair.target.p.y;
        const L dpx = pair.target.q.x - tpx, dpy = pair.target.q.y - tpy;
        const L dx = pair.source.q.x - pair.source.p.x, dy = pair.source.q.y - pair.source.p.y;
        const L ex = px - tpx, ey = py - tpy;
        const L tlen = std::sqrt(dpx * dpx + dpy * dpy), len = std::sqrt(dx * dx + dy * dy);
        const L u = (ex * dpx + ey * dpy) / (tlen * tlen);
        const L v = (ex * dpy - ey * dpx) / tlen;
        L dist = std::fabs(v);
        if (u < 0) dist = std::hypot(ex, ey);
        if (u > 1) dist = std::hypot(px - (tpx + dpx), py - (tpy + dpy));
        const L w = std::pow(std::pow(len, L(prm.p)) / (prm.a + dist), L(prm.b));
        m.wsum += w;
        ax += w * (pair.source.p.x + u * dx + v / len * dy);
        ay += w * (pair.source.p.y + u * dy - v / len * dx);
    }
    m.x = ax / m.wsum;
    m.y = ay / m.wsum;
    return m;
}

// Bilinear read at (sx, sy) as the warp does it.
std::uint32_t SampleAt(const ReferencePicture& src, double sx, double sy) {
    const int x0 = static_cast<int>(std::floor(sx)), y0 = static_cast<int>(std::floor(sy));
    const double fx = 1 - (sx - x0), fy = 1 - (sy - y0);
    return BlendColor(BlendColor(src.Get(x0, y0), src.Get(x0 + 1, y0), fx),
                      BlendColor(src.Get(x0, y0 + 1), src.Get(x0 + 1, y0 + 1), fx), fy);
}

int ChannelDistance(std::uint32_t c1, std::uint32_t c2) {
    int most = 0;
    for (int shift : {0, 8, 16})
        most = std::max(most, std::abs(int((c1 >> shift) & 0xFF) - int((c2 >> shift) & 0xFF)));
    return most;
}
}  // namespace

TEST(WarpImage, TinyWeightSumsStillGiveTheWeightedMean) {
    // Weight sums below the smallest normal double have an infinite reciprocal; those
    // pixels must still show the weighted mean, not black. The mean is worked out
    // independently in long double; the engine may differ by the last bit of the
    // position, which moves each of the two stacked truncations by at most 1.
    ReferencePicture src{240, 200, std::vector<std::uint32_t>(240 * 200)};
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 240; ++x)
            src.Set(x, y, (40 + x % 200) | (40 + y) << 8 | (60 + (x * 7 + y * 3) % 180) << 16);
    const LinePair still = Pair({0, 100}, {199, 100}, {0, 100}, {199, 100});
    const struct {
        const char* name;
        std::vector<LinePair> pairs;
        WarpParams params;
        int minSubnormal;  // pixels whose sum is subnormal as a double
    } cases[] = {
        {"one still pair, b = 400", {still}, {0.001, 400, 0.5}, 8 * 2 * 240},
        {"one still pair, p = -66",
         {Pair({20, 100}, {222, 100}, {20, 100}, {222, 100})},
         {0.001, 2, -66},
         240 * 200 / 3},
        {"two moved pairs, b = 400",
         {Pair({0.5, 100.25}, {199.5, 100.25}, {0, 100}, {199, 100}),
          Pair({3, 40.5}, {150, 42.75}, {2, 40}, {152, 41})},
         {0.001, 400, 0.5},
         1000},
    };
    for (const auto& c : cases) {
        const EngineRun run = RunEngine(c.pairs, {240, 200}, src, c.params, false);
        int subnormal = 0;
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 240; ++x) {
                const WideMean m = WideMeanAt(c.pairs, c.params, x, y);
                ASSERT_GT(m.wsum, 0) << c.name;
                if (m.wsum < 0x1p-1022L && m.wsum >= 0x1p-1074L) ++subnormal;
                const std::uint32_t expected = SampleAt(src, double(m.x), double(m.y));
                const std::uint32_t got = run.pixels[y * 240 + x];
                ASSERT_LE(ChannelDistance(expected, got), 2)
                    << c.name << " at " << x << "," << y << std::hex << ": expected " << expected
                    << ", got " << got;
            }
        }
        EXPECT_GE(subnormal, c.minSubnormal) << c.name << ": the sums reach the subnormal range";
    }
}

TEST(WarpImage, ANotANumberCoordinateBlackensTheWorkArea) {
    // A stored coordinate is used as it is: its pair's weight is not a number at every
    // pixel, so no mean exists anywhere and the whole work area is black.
    const ReferencePicture src = MakePicture(12, 10);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const LinePair good = Shift(1, 1);
    const LinePair withNan[] = {
        Pair({nan, 0}, {5, 5}, {0, 0}, {5, 5}), Pair({0, 0}, {5, nan}, {0, 0}, {5, 5}),
        Pair({0, 0}, {5, 5}, {0, nan}, {5, 5}), Pair({0, 0}, {5, 5}, {0, 0}, {nan, 5})};
    for (const LinePair& bad : withNan) {
        for (bool borders : {false, true}) {
            const EngineRun run = RunEngine({good, bad}, {9, 7}, src, {0.001, 2, 0.5}, borders);
            for (int y = 0; y < 10; ++y)
                for (int x = 0; x < 12; ++x)
                    ASSERT_EQ(run.pixels[y * 12 + x], x < 9 && y < 7 ? 0u : Sentinel)
                        << x << "," << y << (borders ? " with borders" : "");
        }
    }
}

TEST(WarpImage, AbsurdCoordinatesFollowTheReference) {
    // Huge, infinite and undefined coordinates: positions far outside read black, no
    // conversion traps, and the engine still agrees with the reference pixel for pixel.
    const ReferencePicture src = MakePicture(8, 6);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::vector<LinePair>> cases = {
        {Shift(1e300, 0)},
        {Shift(-1e18, 3e12)},
        {Pair({0, 0}, {1e308, 1e308}, {0, 0}, {1, 0})},
        {Pair({nan, 0}, {1, 0}, {0, 0}, {1, 0})},
        {Pair({0, 0}, {inf, 0}, {0, 0}, {1, 0})},
        {Pair({0, 0}, {1, 0}, {0, 0}, {0, nan})},
        {Shift(2, 1), Shift(1e300, -1e300)}};
    for (const auto& pairs : cases) {
        std::vector<LinePair> table = pairs;
        table.resize(table.size() + 4);
        int count = static_cast<int>(pairs.size());
        ReferencePicture expected{8, 6, std::vector<std::uint32_t>(48, Sentinel)};
        ReferenceWarp(table, count, {8, 6}, src, expected, {0.001, 2, 0.5}, true, nullptr);
        const EngineRun run = RunEngine(pairs, {8, 6}, src, {0.001, 2, 0.5}, true);
        EXPECT_EQ(FirstMismatch(expected.pixels, run.pixels, 8), "");
    }
    EXPECT_EQ(RunEngine({Shift(1e300, 0)}, {8, 6}, src, {0.001, 2, 0.5}, false).pixels,
              std::vector<std::uint32_t>(48, 0u))
        << "every sample far outside the picture is black";
}

TEST(WarpImage, RowsReportedInOrderOnTheCallingThread) {
    const ReferencePicture src = MakePicture(64, 70);
    std::vector<LinePair> pairs;
    for (int i = 0; i < 12; ++i) pairs.push_back(Shift(i % 3, i % 2));
    for (int threads : {1, 2, 5}) {
        const std::thread::id caller = std::this_thread::get_id();
        std::vector<int> rows;
        bool otherThread = false;
        std::vector<std::uint32_t> out(src.pixels.size());
        SetWarpThreadLimit(threads);
        WarpImage(pairs.data(), 12, {64, 70}, {src.pixels.data(), 64, 70, 64},
                  {out.data(), 64, 70, 64}, {0.001, 2, 0.5}, true, [&](int row) {
                      rows.push_back(row);
                      otherThread |= std::this_thread::get_id() != caller;
                  });
        SetWarpThreadLimit(0);
        std::vector<int> expected(70);
        for (int i = 0; i < 70; ++i) expected[i] = i;
        EXPECT_EQ(rows, expected) << threads << " threads";
        EXPECT_FALSE(otherThread);
    }
}

TEST(RunRows, ReportThatThrowsStopsTheRun) {
    // The helper holds back from row 10 on until the report has failed, and then takes
    // a millisecond a row: a runner that kept going would need about a second.
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> failed{false};
    std::atomic<int> computed{0};
    const auto worker = [&]() -> RowWork {
        return [&](int row) {
            if (row >= 10 && std::this_thread::get_id() != caller) {
                while (!failed.load()) std::this_thread::yield();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            computed++;
        };
    };
    EXPECT_THROW(RunRows(1000, 2, worker,
                         [&](int row) {
                             if (row == 5) {
                                 failed = true;
                                 throw std::runtime_error("stop");
                             }
                         }),
                 std::runtime_error);
    EXPECT_LT(computed.load(), 500);
}

TEST(RunRows, FailureInAHelperThreadReachesTheCaller) {
    // The calling thread's first row waits until the helper has failed on one of its own.
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> helperFailed{false};
    std::vector<int> reported;
    const auto worker = [&]() -> RowWork {
        return [&](int) {
            if (std::this_thread::get_id() != caller) {
                helperFailed = true;
                throw std::runtime_error("no memory");
            }
            while (!helperFailed.load()) std::this_thread::yield();
        };
    };
    EXPECT_THROW(RunRows(200, 2, worker, [&](int row) { reported.push_back(row); }),
                 std::runtime_error);
    for (std::size_t i = 0; i < reported.size(); ++i) ASSERT_EQ(reported[i], int(i));
}

// With a bound, no row begins before the row that many before it has been reported,
// and a report that throws releases the helpers that wait for it.
TEST(RunRows, RowsRunAtMostTheBoundAheadOfTheReport) {
    for (int threads : {2, 4}) {
        std::atomic<int> highest{-1};
        std::atomic<int> reportedBelow{0};  // rows whose report has returned
        std::atomic<bool> ahead{false};
        const auto worker = [&]() -> RowWork {
            return [&](int row) {
                if (row >= reportedBelow + 3) ahead = true;
                int seen = highest.load();
                while (row > seen && !highest.compare_exchange_weak(seen, row)) {
                }
            };
        };
        std::vector<int> reported;
        RunRows(
            300, threads, worker,
            [&](int row) {
                reported.push_back(row);
                EXPECT_LT(highest.load(), row + 3) << "at the report of row " << row;
                // Some time for the helpers to run ahead if they could.
                std::this_thread::sleep_for(std::chrono::microseconds(50));
                reportedBelow = row + 1;
            },
            3);
        EXPECT_EQ(reported.size(), 300u);
        for (std::size_t i = 0; i < reported.size(); ++i) ASSERT_EQ(reported[i], int(i));
        EXPECT_FALSE(ahead.load());
        EXPECT_THROW(RunRows(
                         1000, threads, worker,
                         [](int row) {
                             if (row == 5) throw std::runtime_error("stop");
                         },
                         2),
                     std::runtime_error);
    }
}

TEST(BorderPairs, PinTheEdgesInOrder) {
    const auto pairs = BorderPairs({450, 520});
    const Vector2D expected[4][2] = {
        {{0, 0}, {449, 0}}, {{0, 0}, {0, 519}}, {{449, 0}, {449, 519}}, {{0, 519}, {449, 519}}};
    for (int i = 0; i < 4; ++i) {
        for (const FeatureLine& line : {pairs[i].source, pairs[i].target}) {
            EXPECT_EQ(line.p, expected[i][0]) << i;
            EXPECT_EQ(line.q, expected[i][1]) << i;
            EXPECT_EQ(line.color, 0);
            EXPECT_EQ(line.number, 0);
            EXPECT_EQ(line.penStyle, PenSolid);
            EXPECT_EQ(line.active[0] | line.active[1], 0);
        }
    }
}

// The engine against the literal reference, on workloads that exercise each branch.
struct Workload {
    const char* name;
    WorkArea area;
    int picWidth, picHeight;
    std::vector<LinePair> pairs;
    WarpParams params;
    bool fixBorders;
};

void PrintTo(const Workload& w, std::ostream* os) {
    *os << w.name;
}

namespace {
std::vector<LinePair> RandomPairs(unsigned seed, int count, WorkArea area, double move,
                                  bool integral) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> px(0, area.width - 1), py(0, area.height - 1);
    std::uniform_real_distribution<double> shift(-move, move);
    const auto coord = [&](double v) { return integral ? std::trunc(v) : v; };
    std::vector<LinePair> pairs;
    for (int i = 0; i < count; ++i) {
        const Vector2D p{coord(px(rng)), coord(py(rng))}, q{coord(px(rng)), coord(py(rng))};
        const Vector2D tp{coord(p.x + shift(rng)), coord(p.y + shift(rng))};
        const Vector2D tq{coord(q.x + shift(rng)), coord(q.y + shift(rng))};
        LinePair pair = Pair(p, q, tp, tq);
        pair.source.number = pair.target.number = i;
        pairs.push_back(pair);
    }
    return pairs;
}

std::vector<LinePair> Mixed() {
    std::vector<LinePair> pairs = RandomPairs(7, 5, {37, 29}, 6, true);
    pairs.insert(pairs.begin() + 2, Pair({4, 4}, {4, 4}, {1, 2}, {20, 9}));
    pairs.push_back(Pair({3, 1}, {30, 20}, {8, 8}, {8, 8}));
    pairs.push_back(LinePair{});
    return pairs;
}

std::vector<LinePair> Pinned() {
    std::vector<LinePair> pairs = RandomPairs(3, 4, {37, 29}, 0, true);
    pairs.push_back(Pair({5, 5}, {25, 7}, {9, 5}, {28, 12}));
    return pairs;
}

std::vector<LinePair> AxisAligned() {
    // Integral, axis-parallel lines put many pixels exactly at u = 0 and u = 1.
    return {Pair({10, 4}, {10, 17}, {10, 5}, {10, 18}), Pair({3, 20}, {30, 20}, {2, 21}, {29, 21}),
            Pair({5, 5}, {8, 5}, {6, 6}, {9, 6})};
}

std::vector<LinePair> SubnormalTargets() {
    // Target lines at the origin so short that |D'|^2 is subnormal (the computed
    // length 1.21 and 1.40 times too short) or 0 (1 / |D'| infinite), beside ordinary
    // pairs. 1 / |D'|^2 is infinite for them, so X' is not finite wherever they weigh
    // and the pixel reads black, unless (large |b|) their weights vanish beside
    // another pair's in the scaled mean.
    std::vector<LinePair> pairs = RandomPairs(23, 3, {37, 29}, 5, false);
    pairs.push_back(Pair({5, 5}, {20, 8}, {0, 0}, {2.7e-162, 0}));
    pairs.push_back(Pair({30, 3}, {12, 25}, {0, 0}, {1.55e-162, 2.7e-162}));
    pairs.push_back(Pair({2, 20}, {9, 28}, {0, 0}, {0, 2.7e-162}));
    pairs.push_back(Pair({8, 8}, {9, 20}, {0, 0}, {1e-170, 0}));
    return pairs;
}

const WorkArea Std{37, 29};
std::vector<Workload> Workloads() {
    return {
        {"moved_b2", Std, 41, 33, RandomPairs(1, 6, Std, 8, true), {0.001, 2, 0.5}, false},
        {"moved_b2_borders", Std, 41, 33, RandomPairs(2, 6, Std, 8, true), {0.001, 2, 0.5}, true},
        {"moved_fractional_b1_5",
         Std,
         37,
         29,
         RandomPairs(3, 6, Std, 5, false),
         {0.5, 1.5, 0.7},
         true},
        {"moved_b1", Std, 37, 29, RandomPairs(4, 4, Std, 5, true), {1, 1, 1}, false},
        {"moved_b0_5", Std, 37, 29, RandomPairs(15, 6, Std, 5, false), {0.01, 0.5, 0.5}, true},
        {"moved_b0_7", Std, 37, 29, RandomPairs(16, 6, Std, 5, false), {0.001, 0.7, 0.5}, true},
        // Many pairs over each pixel: the tiles leave several weights of a tile to pow
        // between proven ones, for every exponent they serve.
        {"many_pairs_b2",
         {64, 48},
         64,
         48,
         RandomPairs(31, 40, {64, 48}, 12, false),
         {0.001, 2, 0.5},
         true},
        {"many_pairs_b1_5",
         {64, 48},
         64,
         48,
         RandomPairs(32, 40, {64, 48}, 12, false),
         {0.01, 1.5, 0.7},
         true},
        {"many_pairs_b1",
         {64, 48},
         64,
         48,
         RandomPairs(33, 40, {64, 48}, 12, false),
         {0.001, 1, 0.5},
         false},
        {"many_pairs_b0_5",
         {64, 48},
         64,
         48,
         RandomPairs(34, 40, {64, 48}, 12, false),
         {0.001, 0.5, 0.5},
         true},
        {"moved_b3_p_negative",
         Std,
         37,
         29,
         RandomPairs(17, 6, Std, 5, false),
         {0.3, 3, -1.5},
         false},
        {"pinned", Std, 41, 33, Pinned(), {0.001, 2, 0.5}, true},
        {"unchanged", Std, 37, 29, RandomPairs(5, 5, Std, 0, true), {0.001, 2, 0.5}, false},
        {"singular_mixed", Std, 37, 29, Mixed(), {0.001, 2, 0.5}, true},
        {"axis_aligned_u0_u1", Std, 37, 29, AxisAligned(), {0.01, 2.5, 0.5}, false},
        {"b0", Std, 37, 29, RandomPairs(6, 5, Std, 6, true), {0.001, 0, 0.5}, false},
        {"p0", Std, 37, 29, RandomPairs(8, 5, Std, 6, true), {0.001, 2, 0}, true},
        {"negative_b_p", Std, 37, 29, RandomPairs(9, 5, Std, 6, true), {0.2, -3, -2}, false},
        {"large_b", Std, 37, 29, RandomPairs(10, 5, Std, 6, true), {0.001, 400, 0.5}, true},
        {"large_negative_b",
         Std,
         37,
         29,
         RandomPairs(11, 5, Std, 6, true),
         {0.001, -400, 0.5},
         true},
        {"large_p", Std, 37, 29, RandomPairs(12, 5, Std, 6, true), {0.001, 2, 300}, false},
        {"huge_b_p", Std, 37, 29, RandomPairs(13, 5, Std, 6, true), {1e-300, 1e300, 1e300}, true},
        {"subnormal_sums_b400",
         {60, 50},
         60,
         50,
         {Pair({0, 25}, {59, 25}, {0, 25}, {59, 25}), Pair({2, 3.5}, {40, 4}, {1, 3}, {41, 3})},
         {0.001, 400, 0.5},
         false},
        {"subnormal_sums_negative_p",
         {60, 50},
         60,
         50,
         {Pair({2, 10}, {52, 10.5}, {3, 10}, {52, 11}), Pair({4, 40}, {54, 39}, {5, 40}, {54, 41})},
         {0.001, 2, -90},
         false},
        {"one_pixel_wide",
         {1, 20},
         4,
         24,
         {Pair({0, 2}, {0, 15}, {0, 4}, {0, 16})},
         {0.001, 2, 0.5},
         true},
        {"one_pixel_high",
         {20, 1},
         24,
         4,
         {Pair({2, 0}, {15, 0}, {4, 0}, {16, 0})},
         {0.001, 2, 0.5},
         true},
        {"one_pixel", {1, 1}, 3, 3, {Shift(0.25, 0.75)}, {0.001, 2, 0.5}, true},
        {"subnormal_targets_b2", Std, 37, 29, SubnormalTargets(), {0.001, 2, 0.5}, false},
        {"subnormal_targets_b0_7", Std, 37, 29, SubnormalTargets(), {0.001, 0.7, 0.5}, true},
        {"subnormal_targets_b1_5", Std, 37, 29, SubnormalTargets(), {0.01, 1.5, 1}, false},
        {"subnormal_targets_b0_5", Std, 37, 29, SubnormalTargets(), {1, 0.5, 0.5}, false},
        {"subnormal_targets_b1", Std, 37, 29, SubnormalTargets(), {0.001, 1, 0.5}, true},
        {"subnormal_targets_b_negative", Std, 37, 29, SubnormalTargets(), {0.2, -3, 0.5}, false},
        {"subnormal_targets_large_b", Std, 37, 29, SubnormalTargets(), {0.001, 400, 0.5}, false},
        {"subnormal_targets_large_negative_b",
         Std,
         37,
         29,
         SubnormalTargets(),
         {0.001, -400, 0.5},
         true},
    };
}
}  // namespace

// Calls run(description) with each build of the row kernels this processor runs
// made the active one, tiled and pair by pair.
template <class Run>
void ForEachKernel(Run run) {
    for (RowKernel kernel : {RowKernel::Plain, RowKernel::Avx2, RowKernel::Avx512}) {
        if (!RowKernelRuns(kernel)) continue;
        SetRowKernel(kernel);
        for (bool tiles : {true, false}) {
            SetRowTiles(tiles);
            run(std::string(RowKernelName(kernel)) + " kernel" + (tiles ? ", tiled" : ""));
        }
        SetRowTiles(true);
        ResetRowKernel();
    }
}

class EngineMatchesReference : public testing::TestWithParam<Workload> {};

TEST_P(EngineMatchesReference, BitForBit) {
    const Workload& w = GetParam();
    const ReferencePicture src = MakePicture(w.picWidth, w.picHeight);

    std::vector<LinePair> table = w.pairs;
    table.resize(table.size() + 4);
    int count = static_cast<int>(w.pairs.size());
    ReferencePicture expected{src.width, src.height,
                              std::vector<std::uint32_t>(src.pixels.size(), Sentinel)};
    std::vector<int> refRows;
    ReferenceWarp(table, count, w.area, src, expected, w.params, w.fixBorders, &refRows);
    ASSERT_EQ(count, static_cast<int>(w.pairs.size()));
    ASSERT_EQ(refRows.back(), w.area.height - 1);

    // Every build of the row kernels this processor runs gives the same pixels, tiled
    // and pair by pair.
    ForEachKernel([&](const std::string& how) {
        for (int threads : {1, 2}) {
            const EngineRun run = RunEngine(w.pairs, w.area, src, w.params, w.fixBorders, threads);
            EXPECT_EQ(FirstMismatch(expected.pixels, run.pixels, src.width), "")
                << threads << " thread(s), " << how;
            EXPECT_EQ(run.rows, refRows);
        }
    });
}

namespace {
struct Positions {
    std::vector<double> sx, sy;
    std::vector<int> rows;
};

Positions RunPositions(const Workload& w, int threads) {
    const std::size_t n = static_cast<std::size_t>(w.area.width) * w.area.height;
    Positions out{std::vector<double>(n, -1.0), std::vector<double>(n, -1.0), {}};
    SetWarpThreadLimit(threads);
    SamplePositions(w.pairs.data(), static_cast<int>(w.pairs.size()), w.area, w.params,
                    w.fixBorders, out.sx.data(), out.sy.data(),
                    [&out](int row) { out.rows.push_back(row); });
    SetWarpThreadLimit(0);
    return out;
}

bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// The rows handed to a PositionRow, put together again.
struct RowsTaken {
    Positions at;
    int width;
    PositionRow Taker() {
        return [this](int y, const double* sx, const double* sy) {
            at.rows.push_back(y);
            at.sx.insert(at.sx.end(), sx, sx + width);
            at.sy.insert(at.sy.end(), sy, sy + width);
        };
    }
};
}  // namespace

// The positions handed out are the ones the warp reads at: the source read at each
// gives the warp's pixel, and every kernel build and thread count gives the same bits.
TEST_P(EngineMatchesReference, SamplingThePositionsGivesThePixels) {
    const Workload& w = GetParam();
    const ReferencePicture src = MakePicture(w.picWidth, w.picHeight);
    const SourceRaster in{src.pixels.data(), src.width, src.height, src.width};
    std::optional<Positions> first;
    ForEachKernel([&](const std::string& kernel) {
        const EngineRun warp = RunEngine(w.pairs, w.area, src, w.params, w.fixBorders);
        for (int threads : {1, 2}) {
            const Positions at = RunPositions(w, threads);
            const std::string how = std::to_string(threads) + " thread(s), " + kernel;
            EXPECT_EQ(at.rows, warp.rows) << how;
            for (int y = 0; y < w.area.height; ++y)
                for (int x = 0; x < w.area.width; ++x) {
                    const std::size_t i = static_cast<std::size_t>(y) * w.area.width + x;
                    ASSERT_EQ(SampleAt(in, at.sx[i], at.sy[i]), warp.pixels[y * src.width + x])
                        << how << " at " << x << "," << y << ": S = (" << at.sx[i] << ", "
                        << at.sy[i] << ")";
                }
            if (!first) first = at;
            EXPECT_TRUE(SameBits(at.sx, first->sx) && SameBits(at.sy, first->sy)) << how;

            // Row by row the same bits, in order; and the warp that hands them over as
            // it goes writes the very pixels of the plain warp.
            SetWarpThreadLimit(threads);
            RowsTaken alone{{}, w.area.width}, warped{{}, w.area.width};
            PositionRows(w.pairs.data(), static_cast<int>(w.pairs.size()), w.area, w.params,
                         w.fixBorders, alone.Taker());
            std::vector<std::uint32_t> pixels(src.pixels.size(), Sentinel);
            WarpImageWithPositions(w.pairs.data(), static_cast<int>(w.pairs.size()), w.area, in,
                                   {pixels.data(), src.width, src.height, src.width}, w.params,
                                   w.fixBorders, warped.Taker());
            SetWarpThreadLimit(0);
            for (const RowsTaken* taken : {&alone, &warped}) {
                EXPECT_EQ(taken->at.rows, warp.rows) << how;
                EXPECT_TRUE(SameBits(taken->at.sx, at.sx) && SameBits(taken->at.sy, at.sy)) << how;
            }
            EXPECT_EQ(FirstMismatch(warp.pixels, pixels, src.width), "") << how;
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Table, EngineMatchesReference, testing::ValuesIn(Workloads()),
                         [](const testing::TestParamInfo<Workload>& info) {
                             return std::string(info.param.name);
                         });

#ifdef LINTROPE_CHECK_WEIGHTS
// The checking build aborts at the first weight a guard accepted that is not pow's;
// here every guarded exponent runs on a picture with moved, fractional pairs.
TEST(WeightCheck, EveryAcceptedWeightIsPows) {
    const ReferencePicture src = MakePicture(64, 48);
    const std::vector<LinePair> pairs = RandomPairs(21, 12, {64, 48}, 10, false);
    ForEachKernel([&](const std::string& how) {
        for (double b : {2.0, 1.0, 0.5, 1.5, 0.7, -3.0}) {
            const std::uint64_t before = CheckedWeightCount();
            RunEngine(pairs, {64, 48}, src, {0.001, b, 0.5}, true);
            if (ChooseGuardedRow(b, ActiveRowKernel()) != nullptr) {
                EXPECT_GT(CheckedWeightCount(), before + 64 * 48 * 8) << "b = " << b << ", " << how;
            }
        }
    });
}
#endif
