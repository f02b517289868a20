#pragma once
// Lines in motion: the target lines of a moment t between the source lines (t = 0) and
// the stored target lines (t = 1), for sequences of frames and morphs.

#include "geometry.h"

enum class LineMotion {
    Endpoints,  // each end point moves on a straight line
    Polar,      // centre and length move so, and the line turns the shorter way
};

// Frame k of n (n >= 2) is at k / (n - 1): one division, of k and n alone.
double FrameTime(long long k, long long n);

// The line on its way from `from` (t = 0) to `to` (t = 1), with from's colour, number
// and style. At t = 0 and t = 1 it is exactly the end's doubles. With Endpoints each
// coordinate is c0 + t·(c1 − c0), so one that does not move stays exactly where it is.
// With Polar the centre and the length move so, and the angle turns from θ0 by t·Δ, Δ the
// shorter turn in (−π, π]; the ends are the centre ∓ (length/2)·(cos θ, sin θ).
FeatureLine LineAt(const FeatureLine& from, const FeatureLine& to, double t, LineMotion motion);

// The pairs of moment t: every source line as stored, its target line at t.
void PairsAt(const LinePair* stored, int count, double t, LineMotion motion, LinePair* out);
