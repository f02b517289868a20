/*
 * Builds the target lines of a moment by interpolating from each source line to its stored target:
 * PairsAt runs LineAt on every pair, and FrameTime turns a frame index into such a t.
 */
#include "line_moments.h"

#include <cmath>
#include <numbers>

double FrameTime(long long k, long long n) {
    // n = 1 would divide by zero. The last frame, k = n - 1, gives exactly 1 and so meets LineAt's
    // exact test.
    return double(k) / double(n - 1);
}

namespace {
double Between(double c0, double c1, double t) {
    return c0 + t * (c1 - c0);
}

Vector2D Between(Vector2D a, Vector2D b, double t) {
    return {Between(a.x, b.x, t), Between(a.y, b.y, t)};
}

// The turn from angle a0 to a1 the shorter way, in (−π, π].
double ShorterTurn(double a0, double a1) {
    // Angles from atan2 differ by at most 2π, so one correction is enough: from 3 to -3 the raw -6
    // becomes about 0.283.
    double turn = a1 - a0;
    if (turn > std::numbers::pi) turn -= 2 * std::numbers::pi;
    if (turn <= -std::numbers::pi) turn += 2 * std::numbers::pi;
    return turn;
}
}  // namespace

FeatureLine LineAt(const FeatureLine& from, const FeatureLine& to, double t, LineMotion motion) {
    FeatureLine line = from;
    if (t == 0) return line;
    if (t == 1) {
        line.p = to.p;
        line.q = to.q;
        return line;
    }
    if (motion == LineMotion::Endpoints) {
        line.p = Between(from.p, to.p, t);
        line.q = Between(from.q, to.q, t);
        return line;
    }
    const Vector2D d0 = from.q - from.p, d1 = to.q - to.p;
    const Vector2D centre = Between(0.5 * (from.p + from.q), 0.5 * (to.p + to.q), t);
    const double length =
        Between(std::sqrt(d0.x * d0.x + d0.y * d0.y), std::sqrt(d1.x * d1.x + d1.y * d1.y), t);
    const double a0 = std::atan2(d0.y, d0.x);
    const double angle = a0 + t * ShorterTurn(a0, std::atan2(d1.y, d1.x));
    const Vector2D half{0.5 * length * std::cos(angle), 0.5 * length * std::sin(angle)};
    line.p = centre - half;
    line.q = centre + half;
    return line;
}

void PairsAt(const LinePair* stored, int count, double t, LineMotion motion, LinePair* out) {
    for (int i = 0; i < count; ++i) {
        out[i].source = stored[i].source;
        out[i].target = LineAt(stored[i].source, stored[i].target, t, motion);
        // LineAt copies the source's view, so the target's is put back. out must not be stored
        // itself, or this view would already be overwritten.
        out[i].target.view = stored[i].target.view;
    }
}
