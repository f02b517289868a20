/*
 * Joins the Qt side to the plain bitmap codec: byte views go in as string views, and the codec's
 * verdicts come back as a status with a reason. DecodeBitmap reads the shape first, allocates a
 * picture of that size, then lets the codec write straight into its storage.
 */
#include "bmp_decoder.h"

#include "color_raster.h"

namespace {

std::string_view View(QByteArrayView bytes) {
    return {bytes.data(), static_cast<std::size_t>(bytes.size())};
}

BitmapLoad Load(BitmapCheck check) {
    switch (check) {
        case BitmapCheck::Ok:
            break;
        case BitmapCheck::Invalid:
            return {BitmapStatus::Invalid, {}};
        case BitmapCheck::EndsEarly:
            return {BitmapStatus::ReadError, QString::fromLatin1(MsgFileEndsEarly)};
    }
    return {};
}

}  // namespace

bool BeginsLikeBitmap(QByteArrayView head) {
    return IsBitmapSignature(View(head));
}

BitmapLoad CheckBitmapHeader(QByteArrayView head, qint64 totalSize, qint64* need) {
    return Load(CheckBitmapHead(View(head), totalSize, need));
}

BitmapLoad DecodeBitmap(QByteArrayView bytes, QImage& image) {
    BitmapShape shape;
    if (BitmapLoad check = Load(ReadBitmapShape(View(bytes), shape));
        check.status != BitmapStatus::Ok)
        return check;
    QImage out = NewPicture(shape.width, shape.height, QImage::Format_RGB32);
    // No storage for the picture counts as an invalid file, not a read error.
    if (out.isNull()) return Load(BitmapCheck::Invalid);
    // The resolution goes on to the saved result, the same whoever decodes the file.
    out.setDotsPerMeterX(shape.dotsPerMeterX);
    out.setDotsPerMeterY(shape.dotsPerMeterY);
    // The stride counts pixels, not bytes; at 4 bytes a pixel the division is exact.
    const BitmapPixels pixels{reinterpret_cast<std::uint32_t*>(out.bits()),
                              static_cast<std::ptrdiff_t>(out.bytesPerLine() / 4), 0xFF000000u};
    if (BitmapLoad decoded = Load(DecodeBitmapPixels(View(bytes), pixels));
        decoded.status != BitmapStatus::Ok)
        return decoded;
    // The caller's image changes only here, so a decode that fails halfway leaves it untouched.
    image = std::move(out);
    return {};
}
