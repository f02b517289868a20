#include "picture_warp.h"

#include <algorithm>
#include <cstdint>
#include <vector>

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

namespace {
// Pixels of a Format_RGB32 picture, row after row, as the warp reads them: the warp's
// arithmetic treats the three channels alike, so 0x00RRGGBB is warped exactly as
// 0x00BBGGRR would be, channel by channel; only the top byte must be clear.
void SetTopByte(QImage& picture, std::uint32_t top) {
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) line[x] = (line[x] & 0x00FFFFFFu) | top;
    }
}
}  // namespace

void WarpPictureInPlace(QImage& picture, const LinePair* pairs, int pairCount, WorkArea area,
                        const WarpParams& params, bool fixBorders, const RowReport& rowDone) {
    if (picture.format() != QImage::Format_RGB32) picture.convertTo(QImage::Format_RGB32);
    SetTopByte(picture, 0);
    const QRect written = QRect(0, 0, area.width, area.height) & picture.rect();
    std::vector<std::uint32_t> out(static_cast<std::size_t>(written.width()) * written.height());
    const auto* bits = reinterpret_cast<const std::uint32_t*>(picture.constBits());
    const SourceRaster src{bits, picture.width(), picture.height(),
                           static_cast<std::ptrdiff_t>(picture.bytesPerLine() / 4)};
    const TargetRaster dst{out.data(), written.width(), written.height(), written.width()};
    WarpImage(pairs, pairCount, area, src, dst, params, fixBorders, rowDone);
    for (int y = 0; y < written.height(); ++y)
        std::copy_n(out.data() + std::size_t(y) * written.width(), written.width(),
                    reinterpret_cast<std::uint32_t*>(picture.scanLine(y)));
    SetTopByte(picture, 0xFF000000u);
}

WorkArea WorkAreaOf(const QImage& picture) {
    return {std::min(ViewSize.width, picture.width()), std::min(ViewSize.height, picture.height())};
}
