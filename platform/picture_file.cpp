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

// Qt's warnings while one picture is read or written are not printed: the caller says
// once what was wrong with which file. (libpng and libtiff print some of their own.)
class ImageWarningsHeld {
public:
    ImageWarningsHeld() : previous_(qInstallMessageHandler(&Keep)) { Current() = this; }
    ~ImageWarningsHeld() {
        qInstallMessageHandler(previous_);
        Current() = nullptr;
    }
    ImageWarningsHeld(const ImageWarningsHeld&) = delete;
    ImageWarningsHeld& operator=(const ImageWarningsHeld&) = delete;

private:
    static ImageWarningsHeld*& Current() {
        static ImageWarningsHeld* current = nullptr;
        return current;
    }
    static void Keep(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        ImageWarningsHeld* self = Current();
        if (type == QtFatalMsg && self && self->previous_) self->previous_(type, context, text);
    }

    QtMessageHandler previous_;
};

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

struct FormatEntry {
    PictureFormat format;
    const char* qtName;
    const char* names[2];
};

constexpr FormatEntry Formats[] = {
    {PictureFormat::Bmp, "bmp", {"bmp", nullptr}},
    {PictureFormat::Png, "png", {"png", nullptr}},
    {PictureFormat::Jpeg, "jpeg", {"jpg", "jpeg"}},
    {PictureFormat::Tiff, "tiff", {"tif", "tiff"}},
    {PictureFormat::Webp, "webp", {"webp", nullptr}},
};

// Hands writes on to a file whole. A write that a full disk cuts short comes back short
// without a reason; writing the rest again fails outright, and then the file holds the
// system's reason ("No space left on device"). The file is unbuffered, so that every
// write reaches the disk here and not in a later flush.
// Writers that go back to fill in offsets (TIFF) seek through it to the file.
class WholeWrites : public QIODevice {
public:
    explicit WholeWrites(QFileDevice& file) : file_(file) { open(QIODevice::WriteOnly); }
    bool isSequential() const override { return false; }
    qint64 size() const override { return file_.size(); }
    bool seek(qint64 pos) override { return file_.seek(pos) && QIODevice::seek(pos); }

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

bool FormatNamed(const QString& name, PictureFormat& format) {
    const QString lower = name.toLower();
    for (const FormatEntry& entry : Formats)
        for (const char* n : entry.names)
            if (n && lower == QLatin1String(n)) {
                format = entry.format;
                return true;
            }
    return false;
}

bool FormatOfName(const QString& path, PictureFormat& format) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf('.');
    return dot > 0 && FormatNamed(name.mid(dot + 1), format);
}

const char* FormatName(PictureFormat format) {
    for (const FormatEntry& entry : Formats)
        if (entry.format == format) return entry.qtName;
    return "bmp";
}

bool CanWritePicture(PictureFormat format) {
    return QImageWriter::supportedImageFormats().contains(FormatName(format));
}

bool SaveBitmapFile(const QString& path, const QImage& image, QString* reason) {
    return SavePicture(path, image, PictureFormat::Bmp, -1, reason);
}

bool SavePicture(const QString& path, const QImage& image, PictureFormat format, int quality,
                 QString* reason) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (reason) *reason = file.errorString();
        return false;
    }
    WholeWrites whole(file);
    ImageWarningsHeld held;
    QImageWriter writer(&whole, FormatName(format));
    if (quality >= 0)
        writer.setQuality(quality);
    else if (format == PictureFormat::Png)
        writer.setQuality(50);  // a middle zlib level: files within 2 % of Qt's default in half the time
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
