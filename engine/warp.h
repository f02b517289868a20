#pragma once
// The field warp: every pixel of the work area is inverse-mapped through all line
// pairs at once and the source is sampled bilinearly at the averaged position.

#include <array>
#include <cstdint>
#include <functional>

#include "geometry.h"
#include "raster.h"

struct WarpParams {
    double a = 0.0;  // keeps weights finite on a line; must be > 0
    double b = 0.0;  // how fast a line's influence falls with distance
    double p = 0.0;  // how much longer source lines count
};

struct WorkArea {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// The size of the window's two views, and so of the largest work area.
inline constexpr WorkArea ViewSize{450, 520};

// The four pairs that pin the work area's edges: top, left, right, bottom.
std::array<LinePair, 4> BorderPairs(WorkArea area);

using RowReport = std::function<void(int y)>;

// Writes every pixel of the work area in target from source. Rows are computed on
// all cores but reported to rowDone in order, on the calling thread. With fixBorders
// the border pairs are weighed after the given pairs. Pixels outside the work area
// (and outside target) are left alone.
void WarpImage(const LinePair* pairs, int pairCount, WorkArea area, const SourceRaster& source,
               const TargetRaster& target, const WarpParams& params, bool fixBorders,
               const RowReport& rowDone);

// The averaged source position S(x, y) that the warp samples for every pixel of the
// work area, row-major with area.width doubles a row: the same doubles, from the same
// kernels and row split, as WarpImage reads at. A pixel without a mean at all (no
// usable pair, or weights that are not numbers) gets NaN in both. Rows are reported
// as by WarpImage.
void SamplePositions(const LinePair* pairs, int pairCount, WorkArea area, const WarpParams& params,
                     bool fixBorders, double* sx, double* sy, const RowReport& rowDone);

// Work on two neighbouring rows of positions, y (top) and y + 1 (bottom), done on the
// thread that computed the later of the two, as soon as both are there: a way to share
// out work that needs both rows instead of leaving it all to the calling thread. It
// runs once for each y < height - 1, concurrently for different y, and is done, its
// writes seen, by the time row y + 1 is handed to rowDone.
struct NeighbourWork {
    std::function<void(int y, const double* topX, const double* topY, const double* bottomX,
                       const double* bottomY)>
        run;
    explicit operator bool() const { return static_cast<bool>(run); }
};

// One row y of averaged positions: sx and sy hold the row's width values each, valid
// until the callback returns; the row before (y - 1) is still where it was given
// until then too.
using PositionRow = std::function<void(int y, const double* sx, const double* sy)>;

// The positions of SamplePositions, row by row: computed on all cores as by WarpImage
// and handed to rowDone in order (rows 0 .. height - 1), on the calling thread. Only a
// few rows are held at a time, never the whole area; the rows wait for rowDone.
void PositionRows(const LinePair* pairs, int pairCount, WorkArea area, const WarpParams& params,
                  bool fixBorders, const PositionRow& rowDone,
                  const NeighbourWork& neighbours = {});

// WarpImage, which also hands each row's positions, the points it has just read at, to
// rowDone in order on the calling thread, in place of WarpImage's report: the same
// pixels, from one computation of the positions. As the pixels, the positions are
// those of the work area's part within target: min(area.width, target.width) a row,
// min(area.height, target.height) rows.
void WarpImageWithPositions(const LinePair* pairs, int pairCount, WorkArea area,
                            const SourceRaster& source, const TargetRaster& target,
                            const WarpParams& params, bool fixBorders, const PositionRow& rowDone,
                            const NeighbourWork& neighbours = {});

// How many threads WarpImage (and SamplePositions) uses; 0 (the default) means one per core, and
// one alone for small pictures.
void SetWarpThreadLimit(int threads);
