#include "line_scale.h"

#include <cmath>
#include <cstdint>

AxisScales ScalesBetween(WorkArea from, WorkArea to) {
    return {double(to.width) / double(from.width), double(to.height) / double(from.height)};
}

namespace {
// An axis that keeps its size keeps its coordinates bit for bit: (c + 0.5) − 0.5 need not
// give c back.
double ScaleAxis(double c, std::int32_t from, std::int32_t to) {
    return from == to ? c : (c + 0.5) * double(to) / double(from) - 0.5;
}
}  // namespace

Vector2D ScalePoint(Vector2D point, WorkArea from, WorkArea to) {
    return {ScaleAxis(point.x, from.width, to.width), ScaleAxis(point.y, from.height, to.height)};
}

void ScalePairs(LinePair* pairs, int count, WorkArea from, WorkArea to) {
    for (int i = 0; i < count; ++i)
        for (FeatureLine* line : {&pairs[i].source, &pairs[i].target}) {
            line->p = ScalePoint(line->p, from, to);
            line->q = ScalePoint(line->q, from, to);
        }
}

double ScaleWeightOffset(double a, WorkArea from, WorkArea to) {
    const AxisScales s = ScalesBetween(from, to);
    return a * std::sqrt(s.sx * s.sy);
}

bool SameAspect(WorkArea one, WorkArea other) {
    const bool oneLarger =
        std::int64_t{one.width} * one.height >= std::int64_t{other.width} * other.height;
    const WorkArea big = oneLarger ? one : other, small = oneLarger ? other : one;
    // Some f has |big.width·f − small.width| ≤ 1 and |big.height·f − small.height| ≤ 1:
    // the two intervals of f overlap. Whole numbers, so no rounding enters.
    const std::int64_t bw = big.width, bh = big.height, sw = small.width, sh = small.height;
    return (sw - 1) * bh <= (sh + 1) * bw && (sh - 1) * bw <= (sw + 1) * bh;
}
