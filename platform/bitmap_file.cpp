#include "bitmap_file.h"

#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <cstdint>
#include <cstdlib>

namespace {
// Large photographs are real pictures; Qt's default limit (256 MB) would refuse them.
constexpr int AllocationLimitMb = 1024;
constexpr std::int64_t AllocationLimitBytes = std::int64_t{AllocationLimitMb} * 1024 * 1024;

std::uint32_t U16(const QByteArray& b, int at) {
    return static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8;
}
std::uint32_t U32(const QByteArray& b, int at) {
    return U16(b, at) | U16(b, at + 2) << 16;
}

// Refuses, before anything is allocated, headers whose pixels could not fit the
// limit or whose uncompressed pixel rows run past the end of the file. Everything
// else is left to Qt's reader.
bool HeaderPlausible(const QByteArray& head, std::int64_t fileSize) {
    if (head.size() < 26) return false;
    const std::int64_t infoSize = U32(head, 14);
    std::int64_t width, height, bits, compression = 0;
    if (infoSize == 12) {
        width = U16(head, 18);
        height = U16(head, 20);
        bits = U16(head, 24);
    } else {
        if (head.size() < 34) return false;
        width = static_cast<std::int32_t>(U32(head, 18));
        height = std::llabs(static_cast<std::int32_t>(U32(head, 22)));
        bits = U16(head, 28);
        compression = U32(head, 30);
    }
    if (width <= 0 || height <= 0) return false;
    if (width * height > AllocationLimitBytes / 4) return false;
    const bool uncompressed = compression == 0 || compression == 3 || compression == 6;
    if (uncompressed && bits > 0 && bits <= 64) {
        const std::int64_t rowBytes = (width * bits + 31) / 32 * 4;
        if (14 + infoSize + rowBytes * height > fileSize) return false;
    }
    // Run-length data describes at most 255 pixels in two bytes; a generous 1024 pixels
    // per byte of file still refuses a tiny file that claims a huge picture.
    const bool runLength = compression == 1 || compression == 2;
    if (runLength && width * height > 1024 * fileSize) return false;
    return true;
}
}  // namespace

BitmapLoad LoadBitmapFile(const QString& path, QImage& image) {
    QImageReader::setAllocationLimit(AllocationLimitMb);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {BitmapStatus::ReadError, file.errorString()};
    const QByteArray head = file.peek(64);
    if (file.error() != QFileDevice::NoError) return {BitmapStatus::ReadError, file.errorString()};
    if (!head.startsWith("BM") || !HeaderPlausible(head, file.size()))
        return {BitmapStatus::Invalid, {}};
    QImageReader reader(&file, "bmp");
    QImage loaded = reader.read();
    if (file.error() != QFileDevice::NoError) return {BitmapStatus::ReadError, file.errorString()};
    if (loaded.isNull()) return {BitmapStatus::Invalid, {}};
    QImage converted = loaded.convertToFormat(QImage::Format_RGB32);
    if (converted.isNull()) return {BitmapStatus::Invalid, {}};
    image = std::move(converted);
    return {};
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
