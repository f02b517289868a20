#pragma once
// Windows bitmap decoding from bytes in memory: core (OS/2 1.x), OS/2 2.x, and the
// 40, 52, 56, 108 and 124-byte Windows headers; 1, 4 and 8-bit palettes, RLE4 and
// RLE8, 16 and 32 bits with or without bit fields, 24 bits; bottom-up and top-down.

#include <QByteArrayView>
#include <QImage>
#include <QString>

inline constexpr const char* MsgFileEndsEarly = "The file ends early.";

// Large photographs are real pictures, but a decoded picture never takes more than
// 1 GiB of RGB32, whatever its kind.
inline constexpr qint64 MaxPictureBytes = qint64{1} << 30;

enum class BitmapStatus {
    Ok,
    Invalid,    // not a bitmap, or one that cannot be decoded
    ReadError,  // the file could not be opened or read, or ends early; reason says why
};

struct BitmapLoad {
    BitmapStatus status = BitmapStatus::Ok;
    QString reason;  // the system's message, or MsgFileEndsEarly, for a read error
};

// The first bytes a header check needs: file header, the largest info header and
// the masks that may follow it.
inline constexpr int BitmapHeadBytes = 14 + 124 + 16;

// Whether a file's first bytes are a bitmap's signature, "BM": what a file is,
// is decided from these alone.
inline constexpr int BitmapSignatureBytes = 2;
bool BeginsLikeBitmap(QByteArrayView head);

// The length of a file that is not known yet: a pipe, or a device.
inline constexpr qint64 UnknownSize = -1;

// Checks the headers of a bitmap file of totalSize bytes (or UnknownSize) whose
// first bytes are head (at least BitmapHeadBytes of them, or the whole file):
// everything that can be refused without the palette and the pixels. need (if
// given) receives the most bytes of the file the picture can take, whatever
// follows them: decoding never looks further. Nothing is allocated.
BitmapLoad CheckBitmapHeader(QByteArrayView head, qint64 totalSize, qint64* need = nullptr);

// Decodes a whole bitmap file into image as Format_RGB32 with every pixel written:
// a channel of n bits (whatever n) maps v to round(v * 255 / (2^n - 1)); alpha and colour-space
// fields are ignored; palette indices past a short palette are black; run-length pixels the stream
// never reaches (after an early end of bitmap, or skipped by a delta) take palette index 0. A file
// whose palette or pixel data is cut short, or whose run-length stream runs out before the end of
// the bitmap, is a ReadError whose reason is MsgFileEndsEarly; a run-length stream that does not
// finish within the longest any picture of its size can need is invalid. On any failure image is
// left as it was.
BitmapLoad DecodeBitmap(QByteArrayView bytes, QImage& image);
