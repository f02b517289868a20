#pragma once
// Windows bitmap decoding from bytes in memory into pictures (bitmap_codec.h decodes).

#include <QByteArrayView>
#include <QImage>
#include <QString>

#include "bitmap_codec.h"

enum class BitmapStatus {
    Ok,
    Invalid,    // not a bitmap, or one that cannot be decoded
    ReadError,  // the file could not be opened or read, or ends early; reason says why
};

struct BitmapLoad {
    BitmapStatus status = BitmapStatus::Ok;
    QString reason;  // the system's message, or MsgFileEndsEarly, for a read error
};

// Whether head begins with the signature (IsBitmapSignature).
bool BeginsLikeBitmap(QByteArrayView head);

// Checks the headers of a bitmap file of totalSize bytes (or UnknownSize) whose
// first bytes are head (at least BitmapHeadBytes of them, or the whole file):
// everything that can be refused without the palette and the pixels. need (if
// given) receives the most bytes of the file the picture can take, whatever
// follows them: decoding never looks further. Nothing is allocated.
BitmapLoad CheckBitmapHeader(QByteArrayView head, qint64 totalSize, qint64* need = nullptr);

// Decodes a whole bitmap file into image as Format_RGB32, as DecodeBitmapPixels does.
// A file that ends early is a ReadError whose reason is MsgFileEndsEarly. On any failure
// image is left as it was.
BitmapLoad DecodeBitmap(QByteArrayView bytes, QImage& image);
