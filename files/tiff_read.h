#pragma once
// TIFF reading through libtiff directly: its errors and warnings come back to this call
// alone, and the picture is decoded straight into its final buffer.

#include <QIODevice>
#include <QImage>

#include "picture_file.h"

// Decodes the first picture of the TIFF that device holds (seekable, at its start, of
// fileSize bytes) into image (Format_RGB32, orientation applied). Colour channels are kept
// as stored whatever the alpha is; palettes and 16-bit channels narrow as
// round(v·255/65535). Camera raw files (DNG, or a colour filter array anywhere) are refused
// by name; a file whose strips or tiles run past its end ends early; one too small for the
// picture its header gives (by its compression's best ratio) or above maxPixels is
// refused before decoding. Fills extras' XMP and ICC when given (not the EXIF block).
PictureLoad ReadTiff(QIODevice& device, qint64 fileSize, QImage& image, PictureExtras* extras,
                     qint64 maxPixels);
