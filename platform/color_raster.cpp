/*
 * Converts between a picture and a flat array in which pixel (x, y) sits at y * width + x, so
 * colours can be read, changed and stored back.
 */
#include "color_raster.h"

#include "color.h"

std::vector<std::uint32_t> ImageColors(const QImage& image) {
    const QImage rgb = image.format() == QImage::Format_RGB32
                           ? image
                           : image.convertToFormat(QImage::Format_RGB32);
    const int w = rgb.width();
    std::vector<std::uint32_t> colors(static_cast<std::size_t>(w) * rgb.height());
    for (int y = 0; y < rgb.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < w; ++x) colors[static_cast<std::size_t>(y) * w + x] = RgbToColor(line[x]);
    }
    return colors;
}

void StoreColors(const std::vector<std::uint32_t>& colors, QRect area, QImage& image) {
    // The caller's image changes format here even when area turns out empty.
    if (image.format() != QImage::Format_RGB32) image.convertTo(QImage::Format_RGB32);
    // In a picture 10 wide, columns 8..12 become 8..9; an area wholly outside runs no pass.
    const QRect clipped = area & image.rect();
    const int w = image.width();
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            line[x] = ColorToRgb(colors[static_cast<std::size_t>(y) * w + x]);
    }
}
