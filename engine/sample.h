#pragma once
// The bilinear read of the source at a point, as the warp samples it: the four
// neighbours blended by BlendColor, a neighbour outside the raster (or a
// non-colour) counting as black, and black where the point has no neighbour inside
// (or is not a number). The vector builds (row_kernels.h, SampleRow) give the same
// colours.

#include <cmath>
#include <cstdint>

#include "raster.h"

// BlendColor for two colours and 0 <= f <= 1, where every channel value lies within
// 0 .. 255 and the truncation needs no range check. Same arithmetic, same result.
inline std::uint32_t BlendInRange(std::uint32_t c1, std::uint32_t c2, double f) {
    const double blue = f * ((c1 >> 16) & 0xFF) + (1 - f) * ((c2 >> 16) & 0xFF);
    const double green = f * ((c1 >> 8) & 0xFF) + (1 - f) * ((c2 >> 8) & 0xFF);
    const double red = f * (c1 & 0xFF) + (1 - f) * (c2 & 0xFF);
    return (static_cast<std::uint32_t>(static_cast<int>(red)) & 0xFF) |
           (static_cast<std::uint32_t>(static_cast<int>(green)) & 0xFF) << 8 |
           (static_cast<std::uint32_t>(static_cast<int>(blue)) & 0xFF) << 16;
}

inline std::uint32_t SampleAt(const SourceRaster& src, double sx, double sy) {
    const double fx0 = std::floor(sx);
    const double fy0 = std::floor(sy);
    // A position whose four neighbours all lie outside the raster (or that is not a
    // number at all) reads black; this also keeps the integer conversions defined.
    if (!(fx0 >= -1 && fx0 <= src.width - 1 && fy0 >= -1 && fy0 <= src.height - 1)) return 0;
    const int x0 = static_cast<int>(fx0);
    const int y0 = static_cast<int>(fy0);
    // sx - x0 is exact (the fraction of a double is a double), so 0 <= fx <= 1.
    const double fx = 1 - (sx - x0);
    const double fy = 1 - (sy - y0);
    if (x0 >= 0 && y0 >= 0 && x0 + 1 < src.width && y0 + 1 < src.height) {
        const std::uint32_t* row = src.pixels + y0 * src.stride + x0;
        const auto color = [](std::uint32_t c) { return c > 0xFFFFFFu ? 0u : c; };
        const std::uint32_t top = BlendInRange(color(row[0]), color(row[1]), fx);
        const std::uint32_t bottom =
            BlendInRange(color(row[src.stride]), color(row[src.stride + 1]), fx);
        return BlendInRange(top, bottom, fy);
    }
    const std::uint32_t top = BlendColor(ReadPixel(src, x0, y0), ReadPixel(src, x0 + 1, y0), fx);
    const std::uint32_t bottom =
        BlendColor(ReadPixel(src, x0, y0 + 1), ReadPixel(src, x0 + 1, y0 + 1), fx);
    return BlendColor(top, bottom, fy);
}

// Whether every pixel offset y * stride + x of the raster (and one row and column
// beyond, which the vector builds compute but never read) fits in 32 bits, as the
// vector builds index it.
inline bool OffsetsFit32(const SourceRaster& src) {
    const std::int64_t stride = src.stride < 0 ? -src.stride : src.stride;
    return stride < (std::int64_t{1} << 30) && src.width < (1 << 30) &&
           (static_cast<std::int64_t>(src.height) + 1) * (stride + 1) + src.width <
               (std::int64_t{1} << 31);
}
