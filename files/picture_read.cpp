#include "picture_file.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "bmp_decoder.h"
#include "image_warnings.h"

namespace {

// Reads from file onto the end of bytes until it holds limit bytes or the file ends, in
// steps, so that a pipe that ends early costs no more memory than it sent. False on a
// read error.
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

PictureLoad ReadFailure(const QFile& file) {
    return {BitmapStatus::ReadError, file.errorString()};
}

// The rest of a bitmap whose first bytes are in bytes: no more is read than the picture
// its headers describe can take.
PictureLoad LoadBitmapRest(QFile& file, QByteArray& bytes, QImage& image) {
    if (!ReadUpTo(file, BitmapHeadBytes, bytes)) return ReadFailure(file);
    const qint64 size = file.isSequential() ? UnknownSize : file.size();
    qint64 need = 0;
    const BitmapLoad check = CheckBitmapHeader(bytes, size, &need);
    if (check.status != BitmapStatus::Ok) return check;
    if (size != UnknownSize) bytes.reserve(std::min(need, size));
    if (!ReadUpTo(file, need, bytes)) return ReadFailure(file);
    return DecodeBitmap(bytes, image);
}

PictureLoad TooLarge(QSize size) {
    return {BitmapStatus::ReadError,
            QString("The picture is %1 x %2 pixels, larger than the %3 megapixels a picture "
                    "may have.")
                .arg(size.width())
                .arg(size.height())
                .arg(MaxPictureBytes / 4 / 1000000)};
}

// The reader for a file's first bytes: only the kinds promised are handed to Qt, so that
// no other of its many readers (and no guess from a name) ever sees outside input.
const char* KindOf(QByteArrayView head) {
    const auto starts = [head](QByteArrayView magic) { return head.startsWith(magic); };
    if (starts("\x89PNG\r\n\x1a\n")) return "png";
    if (starts("\xff\xd8\xff")) return "jpeg";
    if (starts("GIF87a") || starts("GIF89a")) return "gif";
    if (starts(QByteArrayView("II*\0", 4)) || starts(QByteArrayView("MM\0*", 4))) return "tiff";
    if (starts("RIFF") && head.size() >= 12 && head.sliced(8, 4) == "WEBP") return "webp";
    return nullptr;
}

// Bytes of a device one at a time, from where it stands, read in large steps.
class ByteStream {
public:
    explicit ByteStream(QIODevice& device) : device_(device) {}
    // False at the end of the data.
    bool Next(std::uint8_t& byte) {
        if (at_ == buffer_.size()) {
            buffer_ = device_.read(qint64{1} << 20);
            at_ = 0;
            if (buffer_.isEmpty()) return false;
        }
        byte = static_cast<std::uint8_t>(buffer_[at_++]);
        return true;
    }
    bool Skip(qint64 count) {
        std::uint8_t ignored = 0;
        for (; count > 0; --count)
            if (!Next(ignored)) return false;
        return true;
    }

private:
    QIODevice& device_;
    QByteArray buffer_;
    qsizetype at_ = 0;
};

// True when the JPEG's markers lead to its end (EOI): libjpeg fills a cut file's missing
// rows with grey and reads it as a picture. Segments are skipped by their lengths (so an
// EXIF thumbnail's end does not count), and scan data up to the next marker; what
// follows the end, such as a video some cameras append, is not looked at.
bool JpegComplete(QIODevice& device) {
    ByteStream in(device);
    std::uint8_t byte = 0, marker = 0;
    if (!in.Next(byte) || byte != 0xFF || !in.Next(byte) || byte != 0xD8) return false;
    for (;;) {
        if (!in.Next(byte)) return false;
        if (byte != 0xFF) continue;  // scan data, or stray bytes libjpeg passes over too
        do {
            if (!in.Next(marker)) return false;
        } while (marker == 0xFF);
        if (marker == 0x00 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // scan data
        if (marker == 0xD9) return true;
        if (marker == 0x01) continue;
        std::uint8_t high = 0, low = 0;
        if (!in.Next(high) || !in.Next(low)) return false;
        const int length = high << 8 | low;
        if (length < 2 || !in.Skip(length - 2)) return false;
    }
}

// A GIF ends with its trailer; one cut short is not the picture it was.
bool EndsLikeGif(QIODevice& device) {
    const qint64 at = device.pos();
    char last = 0;
    const bool ok = device.size() > 0 && device.seek(device.size() - 1) && device.getChar(&last) &&
                    device.seek(at);
    return ok && last == ';';
}

// The first bytes that KindOf needs.
constexpr qint64 KindBytes = 12;

// A picture of one of the promised kinds, from a device positioned at its start.
PictureLoad LoadWithReaders(QIODevice& device, QImage& image) {
    const char* kind = KindOf(device.peek(KindBytes));
    if (!kind) return {BitmapStatus::Invalid, {}};
    ImageWarningsHeld warnings;
    QImageReader reader(&device, kind);
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(true);  // EXIF orientation: the picture as the user sees it
    if (!reader.canRead()) return {BitmapStatus::Invalid, {}};
    // Our own bound, the bitmaps' one, replaces Qt's default of 128 MB: it is checked
    // on the size the header gives, and Qt's limit is set to let such a picture through
    // in the widest form a reader decodes into (16-bit RGBA).
    const QSize size = reader.size();
    if (size.isValid()) {
        const qint64 bytes = qint64{size.width()} * size.height() * 4;
        if (bytes > MaxPictureBytes) return TooLarge(size);
    }
    reader.setAllocationLimit(static_cast<int>(MaxPictureBytes * 2 / (1 << 20)));
    QImage decoded;
    // A file that is cut or corrupt is no picture, as a bitmap that cannot be decoded.
    if (!reader.read(&decoded) || decoded.isNull()) return {BitmapStatus::Invalid, {}};
    // What the JPEG and GIF readers make of a cut file is filled up, not refused.
    if (std::strcmp(kind, "gif") == 0 && !EndsLikeGif(device))
        return {BitmapStatus::ReadError, MsgFileEndsEarly};
    if (std::strcmp(kind, "jpeg") == 0 && !(device.seek(0) && JpegComplete(device)))
        return {BitmapStatus::ReadError, MsgFileEndsEarly};
    if (qint64{decoded.width()} * decoded.height() * 4 > MaxPictureBytes)
        return TooLarge(decoded.size());
    // Alpha is dropped; wider channels narrow as round(v·255/max).
    image = decoded.convertToFormat(QImage::Format_RGB32);
    return {};
}

// The largest file of another kind that is read whole from a pipe: the largest picture
// uncompressed, with room for its headers.
constexpr qint64 MaxStreamedBytes = MaxPictureBytes + (qint64{64} << 20);

PictureLoad LoadOtherKind(QFile& file, QByteArray& bytes, QImage& image) {
    // A file of no promised kind is refused from its first bytes, whatever follows.
    if (!ReadUpTo(file, KindBytes, bytes)) return ReadFailure(file);
    if (!KindOf(bytes)) return {BitmapStatus::Invalid, {}};
    if (!file.isSequential()) {
        if (!file.seek(0)) return ReadFailure(file);
        return LoadWithReaders(file, image);
    }
    // A pipe cannot go back: what it sends is kept, up to the largest a picture can need.
    if (!ReadUpTo(file, MaxStreamedBytes + 1, bytes)) return ReadFailure(file);
    if (bytes.size() > MaxStreamedBytes) return {BitmapStatus::Invalid, {}};
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return LoadWithReaders(buffer, image);
}

PictureLoad Load(const QString& path, QImage& image, bool bitmapsOnly) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return ReadFailure(file);
    // What a file is, is decided from its first bytes, whatever kind of file it is.
    QByteArray bytes;
    if (!ReadUpTo(file, BitmapSignatureBytes, bytes)) return ReadFailure(file);
    if (BeginsLikeBitmap(bytes)) return LoadBitmapRest(file, bytes, image);
    if (bitmapsOnly || bytes.size() < BitmapSignatureBytes) return {BitmapStatus::Invalid, {}};
    return LoadOtherKind(file, bytes, image);
}

}  // namespace

PictureLoad DecodePicture(const QByteArray& bytes, QImage& image) {
    if (BeginsLikeBitmap(bytes)) return DecodeBitmap(bytes, image);
    if (bytes.size() < BitmapSignatureBytes) return {BitmapStatus::Invalid, {}};
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return LoadWithReaders(buffer, image);
}

PictureLoad LoadPictureFile(const QString& path, QImage& image) {
    return Load(path, image, false);
}

PictureLoad LoadBitmapFile(const QString& path, QImage& image) {
    return Load(path, image, true);
}


PictureLoad LoadPictureFile(const QString& path, QImage& image, PictureExtras* extras,
                            const PictureReadOptions& options) {
    (void)extras;
    (void)options;
    return Load(path, image, false);
}
