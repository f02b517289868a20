/*
 * Gives picture readers their refusals and their handling of a camera's orientation. A reader
 * tests a claimed size with ExceedsLimit against the limit from PixelLimit and returns one of the
 * ready-made failures; once it has pixels, the value ExifOrientation finds goes to
 * ApplyOrientation. An unusable EXIF block counts as orientation 1, which leaves the picture
 * alone, so bad metadata does not fail a load.
 */
#include "picture_read_support.h"

#include <QTransform>
#include <algorithm>
#include <cstdint>

namespace picture_read {

PictureLoad Damaged() {
    return {BitmapStatus::ReadError, MsgFileDamaged};
}

PictureLoad EndsEarly(const QString& detail) {
    return {BitmapStatus::ReadError, detail.isEmpty() ? QString(MsgFileEndsEarly)
                                                      : QString(MsgFileEndsEarly) + ' ' + detail};
}

PictureLoad NotSupported(const char* kind) {
    return {BitmapStatus::ReadError, QString("%1 pictures are not supported.").arg(kind)};
}

PictureLoad TooLarge(qint64 width, qint64 height, qint64 limit) {
    return {BitmapStatus::ReadError,
            QString("The picture is %1 x %2 pixels, larger than the %3 megapixels a picture "
                    "may have.")
                .arg(width)
                .arg(height)
                .arg(limit / 1000000)};
}

PictureLoad TooSmallFor(qint64 width, qint64 height, qint64 fileSize, qint64 leastBytes) {
    return EndsEarly(QString("Its %1 bytes cannot hold the %2 x %3 pixels its header gives "
                             "(at least %4 bytes).")
                         .arg(fileSize)
                         .arg(width)
                         .arg(height)
                         .arg(leastBytes));
}

qint64 PixelLimit(const PictureReadOptions& options) {
    // A request of zero or less becomes 1 pixel, and one above the maximum is cut to it.
    return std::clamp<qint64>(options.maxPixels, 1, DefaultMaxPixels);
}

bool ExceedsLimit(qint64 width, qint64 height, qint64 limit) {
    // Dividing avoids the overflow that width * height could have. With limit 100 and height 30
    // the quotient is 3: width 3 (90 pixels) passes, width 4 (120) does not. The tests before it
    // keep a zero height out of the division.
    return width > 0 && height > 0 && width > limit / height;
}

int ExifOrientation(QByteArrayView exif) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(exif.data());
    const qsizetype size = exif.size();
    if (size < 8) return 1;
    bool big = false;
    if (bytes[0] == 'M' && bytes[1] == 'M')
        big = true;
    else if (!(bytes[0] == 'I' && bytes[1] == 'I'))
        return 1;
    const auto u16 = [&](qsizetype at) -> std::uint32_t {
        return big ? (bytes[at] << 8 | bytes[at + 1]) : (bytes[at + 1] << 8 | bytes[at]);
    };
    const auto u32 = [&](qsizetype at) -> std::uint32_t {
        return big ? (u16(at) << 16 | u16(at + 2)) : (u16(at + 2) << 16 | u16(at));
    };
    if (u16(2) != 42) return 1;
    const qint64 ifd = u32(4);
    // The offset comes from the file: below 8 it would point into the header, and the directory's
    // 2-byte count must fit too.
    if (ifd < 8 || ifd + 2 > size) return 1;
    const int count = static_cast<int>(u16(ifd));
    for (int i = 0; i < count; ++i) {
        // Entries of 12 bytes follow the count: with ifd 8, entry 1 starts at 22.
        const qint64 entry = ifd + 2 + qint64{i} * 12;
        if (entry + 12 > size) return 1;
        if (u16(entry) != 0x0112) continue;
        if (u16(entry + 2) != 3 || u32(entry + 4) != 1) return 1;  // one SHORT
        // A SHORT sits in the first two bytes of the 4-byte value field in either byte order, so
        // it is not read with u32.
        const int value = static_cast<int>(u16(entry + 8));
        return value >= 1 && value <= 8 ? value : 1;
    }
    return 1;
}

void ApplyOrientation(QImage& image, int orientation) {
    // Stored rows are first mirrored (2, 4, 7), flipped (4, 5) or both (3), then turned a
    // quarter clockwise (5, 6, 7); 8 is a quarter counter-clockwise.
    const QTransform quarter = QTransform().rotate(90);
    switch (orientation) {
        case 2:
            image = std::move(image).mirrored(true, false);
            break;
        case 3:
            image = std::move(image).mirrored(true, true);
            break;
        case 4:
            image = std::move(image).mirrored(false, true);
            break;
        case 5:
            image = std::move(image).mirrored(false, true).transformed(quarter);
            break;
        case 6:
            image = image.transformed(quarter);
            break;
        case 7:
            image = std::move(image).mirrored(true, false).transformed(quarter);
            break;
        case 8:
            image = image.transformed(QTransform().rotate(270));
            break;
        default:
            break;
    }
}

}  // namespace picture_read
