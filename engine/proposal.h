#pragma once
// One pair's proposal for one pixel: the per-pair terms, the distance and the source
// point X', as the field warp defines them.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "geometry.h"

// Per-pair values that the per-pixel formula would recompute for every pixel; each is
// computed here with exactly the same operations, so the doubles are the same.
struct PairTerms {
    double ppx, ppy;  // P', start of the target line
    double qpx, qpy;  // Q'
    double dpx, dpy;  // D' = Q' - P'
    double invSq;     // 1 / |D'|^2
    double invMag;    // 1 / |D'|
    double npx, npy;  // Perpendicular(D')
    double px, py;    // P, start of the source line
    double dx, dy;    // D = Q - P
    double len;       // |D|
    double invLen;    // 1 / |D|, for the kernels' quotient (QuotientByReciprocal)
    double lenPow;    // pow(len, p)
    double nx, ny;    // Perpendicular(D)
};

// The terms of a pair with exponent p.
inline PairTerms MakeTerms(const LinePair& pair, double p) {
    PairTerms t;
    const Vector2D dPrime = pair.target.q - pair.target.p;
    const Vector2D perpPrime = Perpendicular(dPrime);
    const Vector2D d = pair.source.q - pair.source.p;
    const Vector2D perp = Perpendicular(d);
    t.ppx = pair.target.p.x;
    t.ppy = pair.target.p.y;
    t.qpx = pair.target.q.x;
    t.qpy = pair.target.q.y;
    t.dpx = dPrime.x;
    t.dpy = dPrime.y;
    t.invSq = 1 / SquaredMagnitude(dPrime);
    t.invMag = 1 / Magnitude(dPrime);
    t.npx = perpPrime.x;
    t.npy = perpPrime.y;
    t.px = pair.source.p.x;
    t.py = pair.source.p.y;
    t.dx = d.x;
    t.dy = d.y;
    t.len = Magnitude(d);
    t.invLen = 1 / t.len;
    t.lenPow = std::pow(t.len, p);
    t.nx = perp.x;
    t.ny = perp.y;
    return t;
}

// One pair's proposal for one pixel: its distance term and the source point X'.
struct Proposal {
    double dist, xpx, xpy;
};

// first when which is true, else second. Done on the bits: a plain select lets the
// compiler take the square root of both candidates and select afterwards.
inline double Pick(bool which, double first, double second) {
    const std::uint64_t mask = 0 - static_cast<std::uint64_t>(which);
    return std::bit_cast<double>((std::bit_cast<std::uint64_t>(first) & mask) |
                                 (std::bit_cast<std::uint64_t>(second) & ~mask));
}

// The position along the target line, as Propose computes it.
inline double AlongLine(const PairTerms& t, double X, double Y) {
    const double ex = X - t.ppx;
    const double ey = Y - t.ppy;
    return (ex * t.dpx + ey * t.dpy) * t.invSq;
}

inline Proposal Propose(const PairTerms& t, double X, double Y) {
    const double ex = X - t.ppx;
    const double ey = Y - t.ppy;
    const double u = (ex * t.dpx + ey * t.dpy) * t.invSq;
    const double v = (ex * t.npx + ey * t.npy) * t.invMag;
    // Written without branches so that the loops below can run across pixels: the
    // nearer end is picked first and measured once, |P' - X| or |Q' - X| as the
    // formula has it; inside the band |v| is kept instead.
    const bool before = u < 0;
    const bool beyond = u > 1;
    const double endx = Pick(before, t.ppx, t.qpx) - X;
    const double endy = Pick(before, t.ppy, t.qpy) - Y;
    const double toEnd = std::sqrt(endx * endx + endy * endy);
    const double dist = (before | beyond) ? toEnd : std::fabs(v);
    const double vl = v / t.len;
    return {dist, (t.px + u * t.dx) + vl * t.nx, (t.py + u * t.dy) + vl * t.ny};
}

// v / len without a division: v (1 / len) corrected once with an FMA (Markstein).
// proven is set only when the remainder v - y len, computed exactly by an FMA, shows
// |v / len - y| below half an ulp of y (a quarter below a power of two, where ulps
// halve): then y is the correctly rounded quotient. y = 0, subnormal or tiny y
// (where the bound's product could round) and non-finite values are not proven.
inline double QuotientByReciprocal(double v, double len, double invLen, bool& proven) {
    const double y0 = v * invLen;
    const double y = std::fma(std::fma(-y0, len, v), invLen, y0);
    const double rem = std::fma(-y, len, v);
    const double binade = std::bit_cast<double>(std::bit_cast<std::uint64_t>(y) &
                                                0x7FF0000000000000ull);  // 2^e, |y| in 2^e..
    const double bound = (std::fabs(y) == binade ? 0x1p-54 : 0x1p-53) * binade * len;
    proven = (std::fabs(rem) < bound) & (binade > 0x1p-900);
    return y;
}

// Propose for the row kernels: the same doubles, with v / len by
// QuotientByReciprocal (proven says whether that holds) where the processor has an
// FMA (Fma; without one std::fma is a slow library routine and v / len is divided),
// and with Ends false for pixels known to lie beside the line (0 <= u <= 1), where
// no end is measured.
template <bool Ends, bool Fma = true>
inline Proposal ProposeInKernel(const PairTerms& t, double X, double Y, bool& proven) {
    const double ex = X - t.ppx;
    const double ey = Y - t.ppy;
    const double u = (ex * t.dpx + ey * t.dpy) * t.invSq;
    const double v = (ex * t.npx + ey * t.npy) * t.invMag;
    double dist = std::fabs(v);
    if constexpr (Ends) {
        const bool before = u < 0;
        const bool beyond = u > 1;
        const double endx = Pick(before, t.ppx, t.qpx) - X;
        const double endy = Pick(before, t.ppy, t.qpy) - Y;
        const double toEnd = std::sqrt(endx * endx + endy * endy);
        dist = (before | beyond) ? toEnd : dist;
    }
    double vl;
    if constexpr (Fma) {
        vl = QuotientByReciprocal(v, t.len, t.invLen, proven);
    } else {
        vl = v / t.len;
        proven = true;
    }
    return {dist, (t.px + u * t.dx) + vl * t.nx, (t.py + u * t.dy) + vl * t.ny};
}

// The pixels [first, last) of a row, all with 0 <= u <= 1 (beside the line), so that
// no end needs measuring there. u is a chain of correctly rounded operations on x,
// each monotonic, so it is monotonic along the row and the pixels beside the line
// form one run; its ends are found with the same operations. Terms that are not
// finite give an empty run.
inline void BesideRun(const PairTerms& t, double Y, const double* xs, int width, int& first,
                      int& last) {
    first = last = 0;
    const double ey = Y - t.ppy;
    if (!(std::isfinite(t.ppx) && std::isfinite(t.dpx) && std::isfinite(t.invSq) && t.invSq > 0 &&
          std::isfinite(ey * t.dpy)))
        return;
    const auto u = [&](int x) { return AlongLine(t, xs[x], Y); };
    // The first x in [0, width) for which below(x) is false; below is true on a prefix.
    // The split lies next to guess, where the line's u is 0 or 1 (solved in doubles,
    // so off by a little): a few steps from there find it, and the steps stop only
    // where below changes, so the guess decides nothing. Where the guess is far off
    // (or not a number) the split is found by bisection.
    const auto split = [&](auto below, double guess) {
        if (guess > -2.0 && guess < width + 2.0) {
            int s = std::clamp(static_cast<int>(guess), 0, width);
            for (int step = 0; step < 4; ++step) {
                if (s > 0 && !below(s - 1))
                    --s;
                else if (s < width && below(s))
                    ++s;
                else
                    return s;
            }
        }
        int lo = 0, hi = width;
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (below(mid))
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    };
    // Where u is 0 and where it is 1 along the row (xs[x] = x).
    const double atStart = t.ppx - ey * t.dpy / t.dpx;
    const double atEnd = t.ppx + (1 / t.invSq - ey * t.dpy) / t.dpx;
    if (t.dpx > 0) {  // u grows along the row
        first = split([&](int x) { return u(x) < 0; }, atStart);
        last = split([&](int x) { return !(u(x) > 1); }, atEnd);
    } else if (t.dpx < 0) {  // u falls along the row
        first = split([&](int x) { return u(x) > 1; }, atEnd);
        last = split([&](int x) { return !(u(x) < 0); }, atStart);
    } else if (!(u(0) < 0) && !(u(0) > 1)) {  // u is the same all along the row
        last = width;
    }
    if (last < first) last = first;
}

// The log of a pair's weight (len^p / (a + dist))^b, for pixels where the weights
// themselves under- or overflow.
inline double LogWeight(const PairTerms& t, double dist, double a, double b, double p) {
    if (b == 0) return 0.0;
    const double lenTerm = p == 0 ? 0.0 : p * std::log(t.len);
    return b * (lenTerm - std::log(a + dist));
}
