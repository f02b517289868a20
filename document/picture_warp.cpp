#include "picture_warp.h"

#include <algorithm>

#include "color_raster.h"

void WarpPicture(const QImage& source, QImage& target, const LinePair* pairs, int pairCount,
                 WorkArea area, const WarpParams& params, bool fixBorders,
                 const RowReport& rowDone) {
    // The whole source can be sampled; only the work area of the target is written.
    const std::vector<std::uint32_t> in = ImageColors(source);
    const QRect written = QRect(0, 0, area.width, area.height) & target.rect();
    std::vector<std::uint32_t> out = ImageColors(target, written);
    const SourceRaster src{in.data(), source.width(), source.height(), source.width()};
    const TargetRaster dst{out.data(), written.width(), written.height(), written.width()};
    WarpImage(pairs, pairCount, area, src, dst, params, fixBorders, rowDone);
    StoreColors(out, written, target);
}

WorkArea WorkAreaOf(const QImage& picture) {
    return {std::min(ViewSize.width, picture.width()), std::min(ViewSize.height, picture.height())};
}
