#pragma once
// Windows bitmap files: loaded by their content, saved as BMP whatever the name.

#include <QImage>
#include <QString>

inline constexpr const char* MsgInvalidPicture = "Invalid picture file.";

enum class BitmapStatus {
    Ok,
    Invalid,    // not a bitmap, or one that cannot be decoded
    ReadError,  // the file could not be opened or read; reason says why
};

struct BitmapLoad {
    BitmapStatus status = BitmapStatus::Ok;
    QString reason;  // the system's message for a read error
};

// Loads path into image (Format_RGB32). On any failure image is left as it was.
BitmapLoad LoadBitmapFile(const QString& path, QImage& image);

// Writes image as a BMP file at path, replacing any file there only once the whole
// file has been written. On failure the old file is intact and reason (if given)
// holds the system's message.
bool SaveBitmapFile(const QString& path, const QImage& image, QString* reason = nullptr);
