#pragma once
// The encoders behind SavePicture, each for one format. Each encodes into memory (or,
// for BMP, straight into the output) and keeps its library's messages with its own
// result: nothing reaches standard error.

#include <QByteArray>
#include <QImage>
#include <QString>

#include "picture_file.h"

class OutputFile;

// A 24-bit bottom-up bitmap of a 32-bit image, byte for byte as Qt's BMP writer makes it.
bool WriteBmp(OutputFile& out, const QImage& image);

// Baseline JPEG through libjpeg at quality 1..100, with the ICC profile when one is given.
bool EncodeJpeg(const QImage& image, int quality, ChromaSampling chroma, const QByteArray& icc,
                QByteArray& file, QString* reason);

// 8-bit RGB TIFF, Deflate with a horizontal predictor, with the ICC profile when given.
bool EncodeTiff(const QImage& image, const QByteArray& icc, QByteArray& file, QString* reason);

// Puts the EXIF and XMP of extras into an encoded JPEG, PNG, TIFF or WebP file, with the
// orientation set to 1: the pixels they go with are upright. Nothing to put, nothing done.
bool AddMetadata(QByteArray& file, const PictureExtras& extras, QString* reason);
