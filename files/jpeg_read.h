#pragma once
// JPEG reading through libjpeg directly: its warnings, errors and progress come back to
// this call alone (nothing goes through Qt's message handler), the picture is decoded
// straight into its final rows, and the file is read only as far as the picture needs.

#include <QIODevice>
#include <QImage>

#include "picture_file.h"

// Progressive files are decoded scan after scan over the whole picture: a file with more
// scans than this is refused before it can cost minutes. Real encoders write about ten.
inline constexpr int MaxJpegScans = 300;
// Each scan costs a pass over the blocks of the components it covers, data or none. The
// passes of all scans together are held to this many blocks: a large picture with the usual
// ten scans takes about six passes of its blocks, 268 megapixels at 4:2:0 about 35 million.
inline constexpr long long MaxJpegScanBlocks = 100'000'000;

// Decodes the JPEG that device holds from where it stands into image (Format_RGB32, EXIF
// orientation applied, the ICC profile as its colour space). fileSize is the device's
// size or UnknownSize. Refuses corrupt data ("The file is damaged."), a cut file ("The file
// ends early."), 12-bit pictures, more than MaxJpegScans scans or MaxJpegScanBlocks, a picture
// above maxPixels, and a Huffman-coded file too small for the size its header gives, the last two
// before any pixel is decoded. Fills extras when given. On failure image is left as it was.
PictureLoad ReadJpeg(QIODevice& device, qint64 fileSize, QImage& image, PictureExtras* extras,
                     qint64 maxPixels);

// The quality (1 to 100) whose standard tables, scaled as encoders scale them, are nearest
// to the given luminance (and chrominance, when not null) tables in natural order; -1
// when luminance is null.
int EstimateJpegQuality(const unsigned short* luminance, const unsigned short* chrominance);
