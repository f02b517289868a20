#include "picture_warp.h"

#include <algorithm>

#include "color_raster.h"

namespace {
constexpr int ViewWidth = 450;
constexpr int ViewHeight = 520;
}  // namespace

void WarpPicture(const QImage& source, QImage& target, const LinePair* pairs, int pairCount,
                 WorkArea area, const WarpParams& params, bool fixBorders,
                 const RowReport& rowDone) {
    const std::vector<std::uint32_t> in = ImageColors(source);
    std::vector<std::uint32_t> out = ImageColors(target);
    const SourceRaster src{in.data(), source.width(), source.height(), source.width()};
    const TargetRaster dst{out.data(), target.width(), target.height(), target.width()};
    WarpImage(pairs, pairCount, area, src, dst, params, fixBorders, rowDone);
    StoreColors(out, QRect(0, 0, area.width, area.height), target);
}

WorkArea WorkAreaOf(const QImage& picture) {
    return {std::min(ViewWidth, picture.width()), std::min(ViewHeight, picture.height())};
}
