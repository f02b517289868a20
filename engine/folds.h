#pragma once
// Where a warp folds over itself: from the averaged source positions S of a work
// area, taken row by row as the warp makes them, the cells where the map turns over
// or flattens, and the pair that weighs most where it is worst.

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "geometry.h"
#include "raster.h"
#include "warp.h"

// A cell (x, y) has the pixels (x, y), (x + 1, y), (x, y + 1) and (x + 1, y + 1) as its
// corners, so the last column and the last row of the area have no cell of their own:
// a width x height area has (width - 1)(height - 1) cells. It is judged by both of its
// triangles, each of which turns over where its J is negative:
//   upper left:  J1 = det[S(x+1, y) - S(x, y), S(x, y+1) - S(x, y)]
//   lower right: J2 = det[S(x, y+1) - S(x+1, y+1), S(x+1, y) - S(x+1, y+1)]
// and the cell's J is the smaller of the two.
enum : std::uint8_t {
    CellUnfolded = 0,
    CellDegenerate = 1,  // neither J < 0, and one J = 0
    CellFolded = 2,      // a J < 0
    CellUndefined = 3,   // a corner's position is not finite, or a J is not a number
};

struct FoldReport {
    std::int64_t cells = 0;       // (width - 1)(height - 1), 0 below two pixels either way
    std::int64_t folded = 0;      // CellFolded
    std::int64_t degenerate = 0;  // CellDegenerate
    std::int64_t undefined = 0;   // CellUndefined: counted neither folded nor degenerate
    double minJ = 0;              // the smallest J of the cells that are not undefined
    int minX = -1, minY = -1;     // its cell, the first in row order; -1 when there is none
    // The folded cells' bounding box, both corners inclusive; all -1 when none folds.
    int left = -1, top = -1, right = -1, bottom = -1;

    // Whether the field maps every cell the right way round: none folded, and none
    // without a position to judge it by. Flat (degenerate) cells are allowed.
    bool Clean() const { return folded == 0 && undefined == 0; }
};

// Of a row of cells: whether some cell is not plainly unfolded (its J not both finite
// and above 0), and the smallest J of its cells (+infinity for none).
struct CellRowJudgement {
    bool unusual = false;
    double smallest = 0;
};

// The cells of an area, measured from its positions fed row by row, rows in order
// from 0: of the positions only the row before is kept, never the whole area (of
// each row, Judge's few bytes).
class FoldScan {
public:
    // height: the rows that Judge may be given ahead (0: none).
    explicit FoldScan(int width, int height = 0);
    // Judges the row of cells y from its two rows of positions ahead of Add, on any
    // thread, concurrently for different y; Add then takes the judgement instead of
    // making it, where it has been made (and its writes are seen by Add's thread).
    void Judge(int y, const double* tx, const double* ty, const double* bx, const double* by);
    // Takes the next row's positions (width values each). From the second row on,
    // returns the kinds of the cells of the row before (width values, the last
    // CellUnfolded as that column has no cell), valid until the next call; nullptr for
    // the first row.
    const std::uint8_t* Add(const double* sx, const double* sy);
    // As Add, for rows whose row before is still where it was given while the next is
    // added, as PositionRows and WarpImageWithPositions hand them: no copy is kept.
    const std::uint8_t* AddInPlace(const double* sx, const double* sy);
    // The mask row of the last row given, which has no cells: width times CellUnfolded.
    const std::uint8_t* LastRow();
    // The report of the rows given so far.
    const FoldReport& Report() const { return report_; }

private:
    int width_;
    int rows_ = 0;
    const std::uint8_t* Measure(const double* sx, const double* sy);

    std::vector<double> sx_, sy_;  // Add's copy of the row before
    const double* lastX_ = nullptr;
    const double* lastY_ = nullptr;  // the row before
    std::vector<std::uint8_t> kinds_;
    FoldReport report_;
    struct Judged {
        std::atomic<bool> ready{false};
        CellRowJudgement judgement;
    };
    std::vector<Judged> judged_;
};

// The report of a width x height area's positions, row-major. mask, when given, takes
// width x height values row-major: the cell's CellUnfolded .. CellUndefined at its
// pixel (x, y), and CellUnfolded in the last column and row, which have no cell.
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

// folds with the heaviest pair at its worst cell, when it has one.
FoldCheck WithHeaviestPair(const FoldReport& folds, const LinePair* pairs, int pairCount,
                           WorkArea area, const WarpParams& params, bool fixBorders);

// The positions of the work area (PositionRows), their report, and the heaviest pair at
// the worst cell; mask as for FindFolds. Two rows of positions are held at a time. The
// caller refuses what the warp refuses (all pairs singular, parameters out of range)
// before: without a usable pair no pixel has a position and every cell is undefined.
FoldCheck CheckFolds(const LinePair* pairs, int pairCount, WorkArea area, const WarpParams& params,
                     bool fixBorders, std::uint8_t* mask, const RowReport& rowDone = {});

// The mask row y of FindFolds' mask (width values), handed over rows in order, on the
// calling thread; valid during the call.
using MaskRowSink = std::function<void(int y, const std::uint8_t* kinds)>;

// WarpImage and CheckFolds in one pass, the positions computed once: target gets
// WarpImage's very pixels, and the check is that of the positions the warp read at,
// over the work area's part within target (WarpImageWithPositions); mask as for
// FindFolds, of that part's size. rowDone as for WarpImage.
FoldCheck WarpAndCheckFolds(const LinePair* pairs, int pairCount, WorkArea area,
                            const SourceRaster& source, const TargetRaster& target,
                            const WarpParams& params, bool fixBorders, std::uint8_t* mask,
                            const RowReport& rowDone = {});
// The same with the mask's rows handed to maskRow (if given) instead of kept whole.
FoldCheck WarpAndCheckFolds(const LinePair* pairs, int pairCount, WorkArea area,
                            const SourceRaster& source, const TargetRaster& target,
                            const WarpParams& params, bool fixBorders, const MaskRowSink& maskRow,
                            const RowReport& rowDone = {});
