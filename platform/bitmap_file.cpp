#include "bitmap_file.h"

#include <QFile>
#include <QImageWriter>
#include <QSaveFile>
#include <algorithm>

namespace {

// Reads from file onto the end of bytes until it holds limit bytes or the file
// ends, in steps, so that a pipe that ends early costs no more memory than it
// sent. False on a read error.
bool ReadUpTo(QFile& file, qint64 limit, QByteArray& bytes) {
    constexpr qint64 Step = qint64{1} << 20;
    while (bytes.size() < limit) {
        const qsizetype at = bytes.size();
        const qint64 want = std::min(Step, limit - at);
        bytes.resize(at + want);
        const qint64 got = file.read(bytes.data() + at, want);
        bytes.resize(at + std::max<qint64>(got, 0));
        if (got < 0) return false;
        if (got == 0) break;
    }
    return true;
}

BitmapLoad ReadFailure(const QFile& file) {
    return {BitmapStatus::ReadError, file.errorString()};
}

}  // namespace

BitmapLoad LoadBitmapFile(const QString& path, QImage& image) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return ReadFailure(file);
    // A pipe or a device may never end: what a file is, is decided from its first
    // bytes, and no more is read than the picture they describe can take.
    QByteArray bytes;
    if (!ReadUpTo(file, BitmapHeadBytes, bytes)) return ReadFailure(file);
    const qint64 size = file.isSequential() ? UnknownSize : file.size();
    qint64 need = 0;
    const BitmapLoad check = CheckBitmapHeader(bytes, size, &need);
    if (check.status != BitmapStatus::Ok) return check;
    if (size != UnknownSize) bytes.reserve(std::min(need, size));
    if (!ReadUpTo(file, need, bytes)) return ReadFailure(file);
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
