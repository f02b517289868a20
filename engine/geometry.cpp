/*
 * Plain vector arithmetic for feature lines, plus a hit test that rejects on x before it looks at
 * y.
 */
#include "geometry.h"

#include <cmath>
#include <cstdlib>

#include "numeric.h"

double Dot(Vector2D a, Vector2D b) {
    return a.x * b.x + a.y * b.y;
}

double SquaredMagnitude(Vector2D v) {
    return v.x * v.x + v.y * v.y;
}

double Magnitude(Vector2D v) {
    return std::sqrt(SquaredMagnitude(v));
}

Vector2D Perpendicular(Vector2D v) {
    return {v.y, -v.x};
}

FeatureLine::FeatureLine(std::int32_t number, ViewId view, Vector2D p, Vector2D q,
                         std::int32_t color, std::uint8_t penStyle)
    : view(view), p(p), q(q), color(color), penStyle(penStyle), number(number) {}

double LineLength(const FeatureLine& line) {
    return Magnitude(line.p - line.q);
}

bool NearPoint(Vector2D point, std::int32_t x, std::int32_t y, std::int32_t tolerance) {
    // TruncateToInt64 never returns INT64_MIN, so llabs cannot overflow, even for NaN. With
    // tolerance 3, an offset of 3.9 becomes 3 and still hits, while 4.0 misses.
    const std::int64_t dx = TruncateToInt64(x - point.x);
    if (std::llabs(dx) > tolerance) return false;
    const std::int64_t dy = TruncateToInt64(y - point.y);
    return std::llabs(dy) <= tolerance;
}
