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
    // A pipe or a device may never end, or stall: what a file is, is decided from
    // its first bytes, and no more is read than the picture they describe can take.
    QByteArray bytes;
    if (!ReadUpTo(file, BitmapSignatureBytes, bytes)) return ReadFailure(file);
    if (!BeginsLikeBitmap(bytes)) return {BitmapStatus::Invalid, {}};
    if (!ReadUpTo(file, BitmapHeadBytes, bytes)) return ReadFailure(file);
    const qint64 size = file.isSequential() ? UnknownSize : file.size();
    qint64 need = 0;
    const BitmapLoad check = CheckBitmapHeader(bytes, size, &need);
    if (check.status != BitmapStatus::Ok) return check;
    if (size != UnknownSize) bytes.reserve(std::min(need, size));
    if (!ReadUpTo(file, need, bytes)) return ReadFailure(file);
    return DecodeBitmap(bytes, image);
}

namespace {

// Hands writes on to a file whole. A write that a full disk cuts short comes back
// short without a reason; writing the rest again fails outright, and then the
// file holds the system's reason ("No space left on device"). The file is
// unbuffered, so that every write reaches the disk here and not in a later flush.
class WholeWrites : public QIODevice {
public:
    explicit WholeWrites(QFileDevice& file) : file_(file) { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override {
        qint64 done = 0;
        while (done < length) {
            const qint64 n = file_.write(data + done, length - done);
            if (n <= 0) return -1;
            done += n;
        }
        return done;
    }

private:
    QFileDevice& file_;
};

}  // namespace

bool SaveBitmapFile(const QString& path, const QImage& image, QString* reason) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (reason) *reason = file.errorString();
        return false;
    }
    WholeWrites whole(file);
    QImageWriter writer(&whole, "bmp");
    const bool encoded = writer.write(image);
    // A file with a write error must never replace the old one, whatever the writer
    // noticed. When the file failed, its reason is the one to give: the writer only
    // knows that something went wrong ("Unknown error").
    if (!encoded || file.error() != QFileDevice::NoError) {
        if (reason)
            *reason =
                file.error() != QFileDevice::NoError ? file.errorString() : writer.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (reason) *reason = file.errorString();
        return false;
    }
    return true;
}
