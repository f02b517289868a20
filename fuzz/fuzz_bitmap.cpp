// Picture files are outside input: any bytes either decode as an RGB32 picture or are
// refused with the caller's picture untouched, by our bitmap decoder and by the path
// that hands every other kind to Qt's readers. Both read from memory, so the input goes
// straight in.
#include <QByteArrayView>
#include <QColor>
#include <QImage>
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "bmp_decoder.h"
#include "picture_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(QColor(12, 34, 56));
    const QImage before = image;
    const BitmapLoad result = DecodeBitmap(bytes, image);
    // Any kind, by content: a bitmap decodes as the decoder alone decodes it.
    QImage any = before;
    const PictureLoad picture = DecodePicture(bytes.toByteArray(), any);
    if (picture.status != BitmapStatus::Ok && any != before) std::abort();
    if (picture.status == BitmapStatus::Ok &&
        (any.isNull() || any.format() != QImage::Format_RGB32 ||
         qint64{any.width()} * any.height() * 4 > MaxPictureBytes))
        std::abort();
    if (size >= 2 && data[0] == 'B' && data[1] == 'M' &&
        (picture.status != result.status || picture.reason != result.reason ||
         (result.status == BitmapStatus::Ok && any != image)))
        std::abort();
    // Loaded by content: nothing but bytes beginning with "BM" is a picture.
    if ((size < 2 || data[0] != 'B' || data[1] != 'M') && result.status != BitmapStatus::Invalid)
        std::abort();
    // The header checks the file loader makes first never refuse what decodes, with
    // the file's length known or not.
    const QByteArrayView head = bytes.first(std::min<qsizetype>(bytes.size(), BitmapHeadBytes));
    qint64 need = 0;
    const BitmapLoad measured = CheckBitmapHeader(head, UnknownSize, &need);
    if (result.status == BitmapStatus::Ok &&
        (measured.status != BitmapStatus::Ok ||
         CheckBitmapHeader(head, bytes.size()).status != BitmapStatus::Ok))
        std::abort();
    // The loader reads no further than the need: the bytes past it change nothing.
    if (measured.status == BitmapStatus::Ok && need < bytes.size()) {
        QImage cut = before;
        const BitmapLoad shorter = DecodeBitmap(bytes.first(need), cut);
        if (shorter.status != result.status || shorter.reason != result.reason) std::abort();
        if (result.status == BitmapStatus::Ok && cut != image) std::abort();
    }
    if (result.status != BitmapStatus::Ok) {
        if (image != before) std::abort();  // a refused load changed the picture
        if (result.status == BitmapStatus::ReadError && result.reason != MsgFileEndsEarly)
            std::abort();
        return 0;
    }
    if (image.isNull() || image.format() != QImage::Format_RGB32) std::abort();
    return 0;
}
