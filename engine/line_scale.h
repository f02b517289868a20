#pragma once
// Line pairs drawn on a picture of one size, carried onto the same picture at another
// size: pixel centres map onto pixel centres, axis by axis.

#include "geometry.h"
#include "warp.h"

struct AxisScales {
    double sx = 1, sy = 1;  // to.width / from.width, to.height / from.height
};

AxisScales ScalesBetween(WorkArea from, WorkArea to);

// x' = (x + 0.5)·W'/W − 0.5 and likewise for y, evaluated in that order; an axis whose
// size does not change keeps its coordinate as it is.
Vector2D ScalePoint(Vector2D point, WorkArea from, WorkArea to);

// Both lines of every pair scaled; colours, numbers and styles kept.
void ScalePairs(LinePair* pairs, int count, WorkArea from, WorkArea to);

// a weighs distances, so it scales with lengths: by √(sx·sy).
double ScaleWeightOffset(double a, WorkArea from, WorkArea to);

// True when one size is the other resized with its aspect ratio kept: a single factor
// takes the larger size to within one pixel of the smaller on both axes, as rounding a
// resize to whole pixels leaves it. Sizes must be positive.
bool SameAspect(WorkArea one, WorkArea other);
