#pragma once
// Pieces every picture reader shares: the refusals they give, the orientation a camera
// records, and the metadata blocks they hand back.

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QString>

#include "picture_file.h"

namespace picture_read {

PictureLoad Damaged();
// A file cut short; detail (if any) follows the standard sentence.
PictureLoad EndsEarly(const QString& detail = {});
// A kind of picture recognised by its content that no reader here decodes ("HEIC").
PictureLoad NotSupported(const char* kind);
// A picture whose header gives more pixels than limit allows.
PictureLoad TooLarge(qint64 width, qint64 height, qint64 limit);
// A file of fileSize bytes whose header claims a picture that no valid file of that
// size can hold (leastBytes is the smallest that can).
PictureLoad TooSmallFor(qint64 width, qint64 height, qint64 fileSize, qint64 leastBytes);

// The limit the caller asked for, never above what a decoded picture may take.
qint64 PixelLimit(const PictureReadOptions& options);
bool ExceedsLimit(qint64 width, qint64 height, qint64 limit);

// The orientation (1 to 8) an EXIF block (from its TIFF header on) records; 1 when it
// records none or cannot be read.
int ExifOrientation(QByteArrayView exif);
// Turns image from how it is stored to how it is shown, for an EXIF orientation.
void ApplyOrientation(QImage& image, int orientation);

}  // namespace picture_read
