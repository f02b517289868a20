#pragma once
// Where a warp folds over itself: from the averaged source positions S of a work
// area (SamplePositions), each cell's Jacobian J, the cells where the map turns
// over (J < 0) or flattens (J = 0), and the pair that weighs most where it is worst.

#include <cstdint>

#include "geometry.h"
#include "warp.h"

// A cell (x, y) spans the pixels (x, y), (x + 1, y) and (x, y + 1), so the last
// column and the last row of the area have no cell of their own: a width x height
// area has (width - 1)(height - 1) cells.
enum : std::uint8_t {
    CellUnfolded = 0,
    CellDegenerate = 1,  // J = 0
    CellFolded = 2,      // J < 0
    CellUndefined = 3,   // a corner's position is not finite, or J is not a number
};

// J = det[S(x+1, y) - S(x, y), S(x, y+1) - S(x, y)] of the cell (x, y), the positions
// row-major with width doubles a row.
double CellJacobian(const double* sx, const double* sy, int width, int x, int y);

struct FoldReport {
    std::int64_t cells = 0;       // (width - 1)(height - 1), 0 below two pixels either way
    std::int64_t folded = 0;      // J < 0
    std::int64_t degenerate = 0;  // J = 0
    std::int64_t undefined = 0;   // CellUndefined: counted neither folded nor degenerate
    double minJ = 0;              // the smallest J of the cells with a finite S
    int minX = -1, minY = -1;     // its cell, the first in row order; -1 when no cell has one
    // The folded cells' bounding box, both corners inclusive; all -1 when none folds.
    int left = -1, top = -1, right = -1, bottom = -1;
};

// The report of a width x height area's positions. mask, when given, takes width x
// height values row-major: the cell's CellUnfolded .. CellUndefined at its pixel
// (x, y), and CellUnfolded in the last column and row, which have no cell.
FoldReport FindFolds(const double* sx, const double* sy, int width, int height, std::uint8_t* mask);

struct HeaviestPair {
    int index = -1;              // into the stored pairs; -1 when no pair has a weight there
    int number = 0;              // that pair's number as stored (its source line's)
    bool borderHeavier = false;  // a border pair weighs more than the stored one given
};

// The stored pair whose weight (len^p / (a + dist))^b, computed as the warp computes
// it, is largest at pixel (x, y). The pairs the warp skips (a line of length 0) are
// never it; equal weights go to the earlier pair, and where the weights are equal only
// because they under- or overflow, their logarithms decide, as in the warp's mean.
// The border pairs of fixBorders are not stored pairs and are never given: where one
// of them weighs more, the heaviest stored pair is given all the same and
// borderHeavier says so.
HeaviestPair FindHeaviestPair(const LinePair* pairs, int pairCount, WorkArea area,
                              const WarpParams& params, bool fixBorders, int x, int y);

struct FoldCheck {
    FoldReport folds;
    HeaviestPair worst;  // at the pixel of the cell with the smallest J
};

// The positions of the work area (SamplePositions), their report, and the heaviest
// pair at the worst cell; mask as for FindFolds. The caller refuses what the warp
// refuses (all pairs singular, parameters out of range) before: without a usable pair
// no pixel has a position and every cell is undefined.
FoldCheck CheckFolds(const LinePair* pairs, int pairCount, WorkArea area, const WarpParams& params,
                     bool fixBorders, std::uint8_t* mask, const RowReport& rowDone = {});
