// The one place that decides which build of the row kernels runs.
#include "row_kernels.h"

#include <atomic>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "sample.h"

namespace {
std::atomic<int> forced{-1};  // a RowKernel, or -1 for the widest
std::atomic<bool> tiles{true};
}  // namespace

bool RowKernelRuns(RowKernel k) {
    switch (k) {
        case RowKernel::Plain:
            return true;
        case RowKernel::Avx2:
            return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
        case RowKernel::Avx512:
            return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                   __builtin_cpu_supports("avx512vl") && RowKernelRuns(RowKernel::Avx2);
    }
    return false;
}

bool MarksLanes(RowKernel k) {
    return k == RowKernel::Avx512;
}

const char* RowKernelName(RowKernel k) {
    switch (k) {
        case RowKernel::Plain:
            return "plain";
        case RowKernel::Avx2:
            return "avx2";
        case RowKernel::Avx512:
            return "avx512";
    }
    return "?";
}

RowKernel ActiveRowKernel() {
    const int chosen = forced.load();
    if (chosen >= 0) return static_cast<RowKernel>(chosen);
    static const RowKernel widest = RowKernelRuns(RowKernel::Avx512) ? RowKernel::Avx512
                                    : RowKernelRuns(RowKernel::Avx2) ? RowKernel::Avx2
                                                                     : RowKernel::Plain;
    return widest;
}

void SetRowKernel(RowKernel k) {
    forced.store(static_cast<int>(k));
}

void ResetRowKernel() {
    forced.store(-1);
}

GuardedRow ChooseGuardedRow(double b, RowKernel k) {
    // The guards that need an FMA are chosen only where the processor has one; the
    // margins follow the build of pow that runs (pow_bound.h), not the kernel.
    const PowerShortcut s = ShortcutFor(b, k != RowKernel::Plain);
    switch (k) {
        case RowKernel::Plain:
            return PlainGuardedRow(s);
        case RowKernel::Avx2:
            return Avx2GuardedRow(s);
        case RowKernel::Avx512:
            return Avx512GuardedRow(s);
    }
    return nullptr;
}

RowTiles ChooseRowTiles(double b, RowKernel k) {
    if (!tiles.load()) return nullptr;
    if (k == RowKernel::Avx512) return Avx512RowTiles(ShortcutFor(b, true));
    if (k == RowKernel::Avx2) return Avx2RowTiles(ShortcutFor(b, true));
    return nullptr;
}

void SetRowTiles(bool on) {
    tiles.store(on);
}

SampleRow ChooseSampleRow(RowKernel k, const SourceRaster& src) {
    if (!OffsetsFit32(src)) return PlainSampleRow;
    switch (k) {
        case RowKernel::Plain:
            return PlainSampleRow;
        case RowKernel::Avx2:
            return Avx2SampleRow;
        case RowKernel::Avx512:
            return Avx512SampleRow;
    }
    return PlainSampleRow;
}

// The guard's arguments for one pair: bounds on every base the kernels compute for
// it over the pixels X = (x, y), x < columns, y < rows, and the wider margin
// (GuardArgs::nearMargin) where those bounds lie within the range near 1.
//
// A base is q = lenPow / (a + dist), each step rounded, dist >= 0 and lenPow =
// pow(len, p) >= 0 (or NaN), so q is at most lenPow / a rounded: baseHigh. For the
// lower bound dist must not exceed far, the largest distance from a corner of the
// pixels to an end of the target line as computed below, by more than the factor
// 1.01 allows. dist is the distance to an end or |v|. The exact distance from a
// pixel to an end is at most the largest from a corner (a distance to a point is
// convex), and the exact |v|, the distance to the line through P' along D', is at
// most the distance to P'. So both are at most R, the exact far.
//
// What the kernels compute stays near those exact values only where nothing under-
// or overflows, and that is where the bounds are given: a > 0, 1 <= far < 2^500, and
// |D'|^2 (as SquaredMagnitude computes it) a normal double. Let u = 2^-53.
//  - |D'|^2 normal: each square is off by at most u of itself or by 2^-1075, either
//    way by at most u |D'|^2, so |D'|^2, its root and 1 / |D'| (invMag) are each
//    within a relative 4u of the exact ones, and 1 / |D'| <= 2^511. A subnormal
//    |D'|^2 can be as little as half the exact one (D' = (2.7e-162, 0) gives
//    1 / |D'| 1.21 times too large, (1.55e-162, 2.7e-162) 1.40 times, and |v| so
//    much beyond the exact one), and a |D'|^2 of 0 makes |v| infinite or NaN.
//  - far < 2^500: every pixel lies within R of both ends, so |X - P'| <= R,
//    |D'| <= 2R and every square and product below is under 2^1003: nothing
//    overflows (with the ends far away, X - P' times D' could, and v be infinite).
//  - v = ((x - P'x) D'y - (y - P'y) D'x) invMag. The two differences are rounded
//    (relative u), which by Cauchy-Schwarz moves the sum by at most u |X - P'| |D'|;
//    the two products and their sum add 2u |X - P'| |D'| and, where a product
//    underflows, 2^-1075 each. Times invMag (relative 4u, and the product's
//    rounding): |v| as computed is at most (|v exact| + 3u R)(1 + 6u) plus
//    2^-1074 2^511 (1 + 6u) + 2^-1075, so at most R (1 + 10u) + 2^-562.
//  - A distance to an end is computed as far's distances are: within a relative 3u
//    of the exact one, plus at most 2^-537 where both squares underflow. So far is
//    at least R (1 - 3u) - 2^-537, and R <= far (1 + 4u).
// So dist <= far (1 + 15u) (far >= 1 takes in the absolute terms), a + dist rounds to
// at most (a + far)(1 + 16.1u), below (a + far) 1.01 rounded (which is at least
// (a + far) 1.0099), and q, lenPow over it rounded, is at least baseLow: rounding
// and the quotient are monotonic. Nothing there is a NaN but what lenPow brings:
// where lenPow is a NaN, or infinite over an infinite sum, a bound is a NaN too, and
// a NaN bound counts as unknown, as where none is given (every comparison with it
// fails): the range test stays and the margin is the ordinary one.
GuardArgs PairGuard(const PairTerms& t, double a, int columns, int rows, const GuardArgs& g) {
    double far = 0;
    for (double cx : {0.0, columns - 1.0})
        for (double cy : {0.0, rows - 1.0})
            for (const auto& [ex, ey] : {std::pair{t.ppx, t.ppy}, std::pair{t.qpx, t.qpy}}) {
                const double d = std::sqrt((cx - ex) * (cx - ex) + (cy - ey) * (cy - ey));
                far = d > far || d != d ? d : far;
            }
    GuardArgs pair = g;
    if (a > 0 && far >= 1 && far < 0x1p500 && std::isnormal(SquaredMagnitude({t.dpx, t.dpy}))) {
        pair.baseLow = t.lenPow / ((a + far) * 1.01);
        pair.baseHigh = t.lenPow / a;
    }
    if (pair.baseHigh < g.nearHigh && pair.baseLow > g.nearLow) pair.margin = g.nearMargin;
    return pair;
}
