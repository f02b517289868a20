#pragma once
// Rasters of colours 0x00BBGGRR, the read of one pixel, and the blend of two colours:
// what the bilinear read (sample.h) and the warp (warp.h) both stand on.

#include <cstddef>
#include <cstdint>

// Pixels are colours 0x00BBGGRR, row y starting at pixels + y * stride.
struct SourceRaster {
    const std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0;
};

struct TargetRaster {
    std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0;
};

// What a read outside the raster returns: above every colour.
constexpr std::uint32_t InvalidColor = 0xFFFFFFFFu;

std::uint32_t ReadPixel(const SourceRaster& raster, int x, int y);

// f weighs c1 and 1 - f weighs c2, per channel, truncated, low 8 bits kept; a
// non-colour counts as black. A channel value no 32-bit integer holds gives 0.
std::uint32_t BlendColor(std::uint32_t c1, std::uint32_t c2, double f);
