#include "color_raster.h"

#include "color.h"

std::vector<std::uint32_t> ImageColors(const QImage& image) {
    return ImageColors(image, image.rect());
}

std::vector<std::uint32_t> ImageColors(const QImage& image, QRect area) {
    const QImage rgb = image.format() == QImage::Format_RGB32
                           ? image
                           : image.convertToFormat(QImage::Format_RGB32);
    const QRect r = area & rgb.rect();
    std::vector<std::uint32_t> colors(static_cast<std::size_t>(r.width()) * r.height());
    std::size_t i = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = r.left(); x <= r.right(); ++x) colors[i++] = RgbToColor(line[x]);
    }
    return colors;
}

void StoreColors(const std::vector<std::uint32_t>& colors, QRect area, QImage& image) {
    if (image.format() != QImage::Format_RGB32) image.convertTo(QImage::Format_RGB32);
    const QRect r = area & image.rect();
    std::size_t i = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = r.left(); x <= r.right(); ++x) line[x] = ColorToRgb(colors[i++]);
    }
}
