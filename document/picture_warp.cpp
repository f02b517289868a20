#include "picture_warp.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "color_raster.h"
#include "folds.h"
#include "large_buffer.h"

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
void SetTopByte(QImage& picture, QRect skipped, std::uint32_t top) {
    const int width = picture.width();
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(picture.scanLine(y));
        const bool inside = y >= skipped.top() && y <= skipped.bottom();
        for (int x = inside ? skipped.right() + 1 : 0; x < width; ++x)
            line[x] = (line[x] & 0x00FFFFFFu) | top;
    }
}

// The warp of picture in place: warp(source, target) fills a buffer of the work area,
// which is then copied back with the top byte set, in the same pass.
template <typename Warp>
void InPlace(QImage& picture, WorkArea area, const Warp& warp) {
    if (picture.format() != QImage::Format_RGB32) picture.convertTo(QImage::Format_RGB32);
    SetTopByte(picture, QRect(), 0);
    const QRect written = QRect(0, 0, area.width, area.height) & picture.rect();
    // Storage that the kernel may back with huge pages: at 24 megapixels, some fifty page
    // faults instead of twenty-four thousand.
    LargeArray<std::uint32_t> out(static_cast<std::size_t>(written.width()) * written.height());
    const auto* bits = reinterpret_cast<const std::uint32_t*>(picture.constBits());
    const SourceRaster src{bits, picture.width(), picture.height(),
                           static_cast<std::ptrdiff_t>(picture.bytesPerLine() / 4)};
    const TargetRaster dst{out.data(), written.width(), written.height(), written.width()};
    warp(src, dst);
    for (int y = 0; y < written.height(); ++y) {
        const std::uint32_t* from = out.data() + std::size_t(y) * written.width();
        auto* line = reinterpret_cast<std::uint32_t*>(picture.scanLine(y));
        for (int x = 0; x < written.width(); ++x) line[x] = from[x] | 0xFF000000u;
    }
    SetTopByte(picture, written, 0xFF000000u);
}
}  // namespace

void ClearTopByte(QImage& picture) {
    if (picture.format() != QImage::Format_RGB32) picture.convertTo(QImage::Format_RGB32);
    SetTopByte(picture, QRect(), 0);
}

void SetOpaque(QImage& picture) {
    SetTopByte(picture, QRect(), 0xFF000000u);
}

void WarpPictureBeside(const QImage& source, QImage& target, const LinePair* pairs, int pairCount,
                       WorkArea area, const WarpParams& params, bool fixBorders,
                       const RowReport& rowDone) {
    const auto* bits = reinterpret_cast<const std::uint32_t*>(source.constBits());
    const SourceRaster src{bits, source.width(), source.height(),
                           static_cast<std::ptrdiff_t>(source.bytesPerLine() / 4)};
    const QRect written = QRect(0, 0, area.width, area.height) & target.rect();
    auto* out = reinterpret_cast<std::uint32_t*>(target.bits());
    const TargetRaster dst{out, written.width(), written.height(),
                           static_cast<std::ptrdiff_t>(target.bytesPerLine() / 4)};
    WarpImage(pairs, pairCount, area, src, dst, params, fixBorders, rowDone);
}

void WarpPictureInPlace(QImage& picture, const LinePair* pairs, int pairCount, WorkArea area,
                        const WarpParams& params, bool fixBorders, const RowReport& rowDone) {
    InPlace(picture, area, [&](const SourceRaster& src, const TargetRaster& dst) {
        WarpImage(pairs, pairCount, area, src, dst, params, fixBorders, rowDone);
    });
}

FoldCheck WarpPictureInPlaceWithFolds(QImage& picture, const LinePair* pairs, int pairCount,
                                      WorkArea area, const WarpParams& params, bool fixBorders,
                                      const MaskRowSink& maskRow, const RowReport& rowDone) {
    FoldCheck check;
    InPlace(picture, area, [&](const SourceRaster& src, const TargetRaster& dst) {
        check = WarpAndCheckFolds(pairs, pairCount, area, src, dst, params, fixBorders, maskRow,
                                  rowDone);
    });
    return check;
}

WorkArea WorkAreaOf(const QImage& picture) {
    return {std::min(ViewSize.width, picture.width()), std::min(ViewSize.height, picture.height())};
}
