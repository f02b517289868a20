/*
 * An outside read returns InvalidColor, which the blend takes as black, so reads can be blended
 * unchecked.
 */
#include "raster.h"

#include <initializer_list>

#include "numeric.h"

std::uint32_t ReadPixel(const SourceRaster& raster, int x, int y) {
    if (x < 0 || y < 0 || x >= raster.width || y >= raster.height) return InvalidColor;
    // stride is a ptrdiff_t, so the offset is not computed in int.
    return raster.pixels[y * raster.stride + x];
}

std::uint32_t BlendColor(std::uint32_t c1, std::uint32_t c2, double f) {
    if (c1 > 0xFFFFFFu) c1 = 0;
    if (c2 > 0xFFFFFFu) c2 = 0;
    std::uint32_t result = 0;
    for (int shift : {16, 8, 0}) {
        const double value = f * ((c1 >> shift) & 0xFF) + (1 - f) * ((c2 >> shift) & 0xFF);
        result |= (static_cast<std::uint32_t>(TruncateToInt32(value)) & 0xFFu) << shift;
    }
    return result;
}
