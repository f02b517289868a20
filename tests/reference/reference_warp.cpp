/*
 * Works backwards from each target pixel: the line pairs say where in the source it would come
 * from, the weighted mean of those places is taken, and the source is read there with four
 * neighbours blended. ReferenceWarp runs the loops and the ordinary weighted sum; LogMean steps in
 * when that sum overflows, vanishes or has no pairs. Both get their terms from Step, which marks
 * lines without length as skipped. The order of sums and products is part of the result, since
 * rounding depends on it.
 */
#include "reference_warp.h"

#include <cmath>
#include <limits>

std::uint32_t ReferencePicture::Get(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0xFFFFFFFFu;
    return pixels[static_cast<std::size_t>(y) * width + x];
}

// Unlike Get, this does not test the position: x and y must lie inside the picture.
void ReferencePicture::Set(int x, int y, std::uint32_t c) {
    pixels[static_cast<std::size_t>(y) * width + x] = c;
}

namespace {

// Mixes each channel as f of c1 and 1 - f of c2, then cuts the fraction off: 101 and 100 at f =
// 0.5 give 100. A value above 0xFFFFFF, such as Get's answer for outside, counts as black.
std::uint32_t RefBlend(std::uint32_t c1, std::uint32_t c2, double f) {
    if (c1 > 0xFFFFFF) c1 = 0;
    if (c2 > 0xFFFFFF) c2 = 0;
    const double blue = f * ((c1 >> 16) & 0xFF) + (1 - f) * ((c2 >> 16) & 0xFF);
    const double green = f * ((c1 >> 8) & 0xFF) + (1 - f) * ((c2 >> 8) & 0xFF);
    const double red = f * (c1 & 0xFF) + (1 - f) * (c2 & 0xFF);
    const std::uint32_t b = static_cast<std::uint32_t>(static_cast<int>(blue)) & 0xFF;
    const std::uint32_t g = static_cast<std::uint32_t>(static_cast<int>(green)) & 0xFF;
    const std::uint32_t r = static_cast<std::uint32_t>(static_cast<int>(red)) & 0xFF;
    return r | (g << 8) | (b << 16);
}

struct PairStep {
    bool skipped = true;
    double dist = 0;
    double len = 0;
    Vector2D xPrime;
};

// Finds where X lies along the target line (u, 0 to 1 between the ends) and how far to its side
// (v, in pixels), then takes the same place on the source line. With a target line from (0, 0) to
// (10, 0), X = (5, 3) has u = 0.5 and dist 3, while X = (13, 4) has u = 1.3 and dist 5, measured
// from the end.
PairStep Step(const LinePair& pair, Vector2D X) {
    PairStep s;
    const Vector2D P = pair.source.p, Q = pair.source.q;
    const Vector2D Pp = pair.target.p, Qp = pair.target.q;
    if (Pp == Qp) return s;
    if (P == Q) return s;
    s.skipped = false;
    const Vector2D Dp = Qp - Pp;
    const double u = Dot(X - Pp, Dp) * (1 / SquaredMagnitude(Dp));
    const double v = Dot(X - Pp, Perpendicular(Dp)) * (1 / Magnitude(Dp));
    if (u < 0)
        s.dist = Magnitude(Pp - X);
    else if (u > 1)
        s.dist = Magnitude(Qp - X);
    else
        s.dist = std::fabs(v);
    const Vector2D D = Q - P;
    s.len = Magnitude(D);
    s.xPrime = (P + u * D) + (v / s.len) * Perpendicular(D);
    return s;
}

// The weighted mean from log-weights shifted so that the largest weight is 1.
bool LogMean(const std::vector<LinePair>& table, int count, Vector2D X, const WarpParams& prm,
             Vector2D& S) {
    std::vector<double> lw;
    std::vector<Vector2D> xp;
    for (int i = 0; i < count; ++i) {
        const PairStep s = Step(table[i], X);
        if (s.skipped) continue;
        double l = 0;
        // With b = 0 all weights are equal, so the log stays 0 and cannot become 0 times infinity.
        if (prm.b != 0) {
            const double lenTerm = prm.p == 0 ? 0.0 : prm.p * std::log(s.len);
            l = prm.b * (lenTerm - std::log(prm.a + s.dist));
        }
        if (std::isnan(l)) return false;
        lw.push_back(l);
        xp.push_back(s.xPrime);
    }
    if (lw.empty()) return false;
    double top = lw[0];
    for (double l : lw) top = l > top ? l : top;
    if (top == -std::numeric_limits<double>::infinity()) return false;
    double sum = 0, ax = 0, ay = 0;
    for (std::size_t i = 0; i < lw.size(); ++i) {
        // Log-weights -1000 and -1001 would both underflow to 0 in exp; shifted by top they give 1
        // and about 0.37. An infinite top comes from a = 0, positive b and a pixel right on a
        // line: such pairs then share the mean equally and the rest drop out.
        const double w = std::isinf(top) ? (lw[i] == top ? 1.0 : 0.0) : std::exp(lw[i] - top);
        if (w == 0) continue;
        sum += w;
        ax += w * xp[i].x;
        ay += w * xp[i].y;
    }
    S = {ax / sum, ay / sum};
    return std::isfinite(S.x) && std::isfinite(S.y);
}

std::uint32_t SampleAt(const ReferencePicture& src, Vector2D S) {
    // Far outside (or not a number): every neighbour is outside, which reads black.
    if (!(std::fabs(S.x) < 1e9 && std::fabs(S.y) < 1e9)) return 0;
    // floor, unlike a cast, keeps negatives right: S.x = -0.25 gives x0 = -1 and fx = 0.25, so the
    // outside column gets a quarter of the weight.
    const int x0 = static_cast<int>(std::floor(S.x));
    const int y0 = static_cast<int>(std::floor(S.y));
    const double fx = 1 - (S.x - x0);
    const double fy = 1 - (S.y - y0);
    const std::uint32_t c00 = src.Get(x0, y0), c10 = src.Get(x0 + 1, y0);
    const std::uint32_t c01 = src.Get(x0, y0 + 1), c11 = src.Get(x0 + 1, y0 + 1);
    const std::uint32_t top = RefBlend(c00, c10, fx);
    const std::uint32_t bottom = RefBlend(c01, c11, fx);
    return RefBlend(top, bottom, fy);
}

}  // namespace

void ReferenceWarp(std::vector<LinePair>& table, int& pairCount, WorkArea area,
                   const ReferencePicture& source, ReferencePicture& target,
                   const WarpParams& params, bool fixBorders, std::vector<int>* rowsReported) {
    const int W = area.width, H = area.height;
    if (fixBorders) {
        const Vector2D ends[4][2] = {{{0, 0}, {W - 1.0, 0}},
                                     {{0, 0}, {0, H - 1.0}},
                                     {{W - 1.0, 0}, {W - 1.0, H - 1.0}},
                                     {{0, H - 1.0}, {W - 1.0, H - 1.0}}};
        // Source and target of a border line are the same, so it draws pixels near it towards
        // their own places.
        for (const auto& e : ends) {
            table[pairCount].source = FeatureLine(0, ViewId::None, e[0], e[1], 0, PenSolid);
            table[pairCount].target = FeatureLine(0, ViewId::None, e[0], e[1], 0, PenSolid);
            pairCount++;
        }
    }
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const Vector2D X{static_cast<double>(x), static_cast<double>(y)};
            Vector2D Acc;
            double Wsum = 0;
            for (int i = 0; i < pairCount; ++i) {
                const PairStep s = Step(table[i], X);
                if (s.skipped) continue;
                const double w =
                    std::pow(std::pow(s.len, params.p) / (params.a + s.dist), params.b);
                Wsum = Wsum + w;
                Acc = Acc + w * s.xPrime;
            }
            const double inv = 1 / Wsum;
            Vector2D S = inv * Acc;
            // A subnormal sum has an infinite reciprocal: the mean is taken the scaled
            // way then too, as when the sum is zero or not finite.
            const bool usable = Wsum != 0 && std::isfinite(Wsum) && std::isfinite(Acc.x) &&
                                std::isfinite(Acc.y) && std::isfinite(inv) && std::isfinite(S.x) &&
                                std::isfinite(S.y);
            if (!usable && !LogMean(table, pairCount, X, params, S)) {
                target.Set(x, y, 0);
                continue;
            }
            target.Set(x, y, SampleAt(source, S));
        }
        if (rowsReported) rowsReported->push_back(y);
    }
    if (fixBorders) pairCount -= 4;
}
