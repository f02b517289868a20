#pragma once
// Windows bitmap files: loaded by their content, saved as BMP whatever the name.

#include <QImage>
#include <QString>

#include "bmp_decoder.h"

inline constexpr const char* MsgInvalidPicture = "Invalid picture file.";

// Loads path into image (Format_RGB32). A file that cannot be opened or read is a
// read error with the system's message, one that ends early a read error with
// MsgFileEndsEarly. Any file will do, a pipe or a device too: one that does not
// begin with "BM" is invalid from its first two bytes, and of a bitmap no more is
// read than its headers say the picture can take. On any failure image is left as
// it was.
BitmapLoad LoadBitmapFile(const QString& path, QImage& image);

// Writes image as a BMP file at path, replacing any file there only once the whole
// file has been written. On failure the old file is intact and reason (if given)
// holds the system's message.
bool SaveBitmapFile(const QString& path, const QImage& image, QString* reason = nullptr);
