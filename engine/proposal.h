#pragma once
// One pair's proposal for one pixel: the per-pair terms, the distance and the source
// point X', as the field warp defines them.

#include <bit>
#include <cmath>
#include <cstdint>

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
    double lenPow;    // pow(len, p)
    double nx, ny;    // Perpendicular(D)
};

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
