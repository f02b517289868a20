#include "bitmap_file.h"

#include <QFile>
#include <QImageWriter>
#include <QSaveFile>

BitmapLoad LoadBitmapFile(const QString& path, QImage& image) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {BitmapStatus::ReadError, file.errorString()};
    // Refuse what is not a bitmap, or claims an absurd size, before reading it all.
    const QByteArray head = file.peek(BitmapHeadBytes);
    if (file.error() != QFileDevice::NoError) return {BitmapStatus::ReadError, file.errorString()};
    if (!file.isSequential()) {
        const BitmapLoad check = CheckBitmapHeader(head, file.size());
        if (check.status != BitmapStatus::Ok) return check;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return {BitmapStatus::ReadError, file.errorString()};
    return DecodeBitmap(bytes, image);
}

bool SaveBitmapFile(const QString& path, const QImage& image, QString* reason) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (reason) *reason = file.errorString();
        return false;
    }
    QImageWriter writer(&file, "bmp");
    const bool encoded = writer.write(image);
    // The BMP writer does not notice a failed write (a full disk), and a file with
    // a write error must never replace the old one: check the device itself.
    if (!encoded || !file.flush() || file.error() != QFileDevice::NoError) {
        if (reason) *reason = encoded ? file.errorString() : writer.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (reason) *reason = file.errorString();
        return false;
    }
    return true;
}
