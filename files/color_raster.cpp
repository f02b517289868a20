/*
 * Allocates pictures on large buffers and copies pixels between Qt's colour order and the
 * program's. Reading and storing clip the area to the picture and walk it row by row in the same
 * order, so an array from ImageColors fits StoreColors for the same area and picture size.
 */
#include "color_raster.h"

#include <limits>

#include "color.h"
#include "large_buffer.h"

namespace {

void ReleasePicture(void* info) {
    auto* bytes = static_cast<std::size_t*>(info);
    // The storage sits right after its size, which holds the block's start.
    ReleaseLarge(reinterpret_cast<void*>(bytes[1]), bytes[0]);
    delete[] bytes;
}

}  // namespace

QImage NewPicture(int width, int height, QImage::Format format) {
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    if (width <= 0 || height <= 0 || depth <= 0) return {};
    // Rows are padded to whole 32-bit words: 3 pixels of 24 bits are 72 bits, so 3 words or 12
    // bytes.
    const qint64 rowBytes = (qint64{width} * depth + 31) / 32 * 4;
    // Dividing by height tests the total size without overflowing the product.
    if (rowBytes > std::numeric_limits<int>::max() ||
        rowBytes > std::numeric_limits<qsizetype>::max() / height)
        return {};
    const auto bytes = static_cast<std::size_t>(rowBytes * height);
    void* block = AllocateLarge(bytes);
    if (!block) return {};
    auto* info = new std::size_t[2]{bytes, reinterpret_cast<std::size_t>(block)};
    QImage picture(static_cast<uchar*>(block), width, height, static_cast<qsizetype>(rowBytes),
                   format, ReleasePicture, info);
    // A null picture has not taken over the block, so it is released here; otherwise Qt calls
    // ReleasePicture when the last sharing copy goes.
    if (picture.isNull()) ReleasePicture(info);
    return picture;
}

std::vector<std::uint32_t> ImageColors(const QImage& image) {
    return ImageColors(image, image.rect());
}

std::vector<std::uint32_t> ImageColors(const QImage& image, QRect area) {
    const QImage rgb = image.format() == QImage::Format_RGB32
                           ? image
                           : image.convertToFormat(QImage::Format_RGB32);
    // An area wholly outside the picture becomes empty, giving no colours.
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
        // scanLine detaches shared pixel data first, so other copies of the image keep their
        // pixels.
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = r.left(); x <= r.right(); ++x) line[x] = ColorToRgb(colors[i++]);
    }
}
