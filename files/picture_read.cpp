#include <sys/mman.h>

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>

#include "bmp_decoder.h"
#include "image_warnings.h"
#include "jpeg_read.h"
#include "picture_file.h"
#include "picture_read_support.h"
#include "tiff_read.h"

namespace {

using namespace picture_read;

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

std::uint32_t Le16(QByteArrayView b, qsizetype at) {
    return std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8;
}
std::uint32_t Le24(QByteArrayView b, qsizetype at) {
    return Le16(b, at) | std::uint32_t(std::uint8_t(b[at + 2])) << 16;
}
std::uint32_t Le32(QByteArrayView b, qsizetype at) {
    return Le16(b, at) | Le16(b, at + 2) << 16;
}
std::uint32_t Be32(QByteArrayView b, qsizetype at) {
    return std::uint32_t(std::uint8_t(b[at])) << 24 | std::uint8_t(b[at + 1]) << 16 |
           std::uint8_t(b[at + 2]) << 8 | std::uint8_t(b[at + 3]);
}

// The size a bitmap's info header gives, for the caller's limit (the decoder keeps its own).
QSize BitmapSize(QByteArrayView head) {
    if (head.size() < 26) return {};
    if (Le32(head, 14) == 12) return QSize(int(Le16(head, 18)), int(Le16(head, 20)));
    const auto width = static_cast<std::int32_t>(Le32(head, 18));
    const auto height = static_cast<std::int32_t>(Le32(head, 22));
    if (width <= 0 || height == 0 || height == INT32_MIN) return {};
    return QSize(width, height < 0 ? -height : height);
}

// A regular file's bytes, mapped rather than copied: the decoder reads them once, straight
// into the picture.
class MappedFile {
public:
    MappedFile(int fd, qint64 size) : size_(size) {
        if (size <= 0) return;
        void* at = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ,
                          MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (at != MAP_FAILED) data_ = static_cast<const char*>(at);
    }
    ~MappedFile() {
        if (data_) ::munmap(const_cast<char*>(data_), static_cast<std::size_t>(size_));
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    bool Ok() const { return data_ != nullptr; }
    QByteArrayView View(qint64 length) const { return {data_, std::min(length, size_)}; }

private:
    const char* data_ = nullptr;
    qint64 size_;
};

// The rest of a bitmap whose first bytes are in bytes: no more is read than the picture
// its headers describe can take.
PictureLoad LoadBitmapRest(QFile& file, QByteArray& bytes, QImage& image, qint64 limit) {
    if (!ReadUpTo(file, BitmapHeadBytes, bytes)) return ReadFailure(file);
    const qint64 size = file.isSequential() ? UnknownSize : file.size();
    qint64 need = 0;
    const BitmapLoad check = CheckBitmapHeader(bytes, size, &need);
    if (check.status != BitmapStatus::Ok) return check;
    const QSize claimed = BitmapSize(bytes);
    if (ExceedsLimit(claimed.width(), claimed.height(), limit))
        return TooLarge(claimed.width(), claimed.height(), limit);
    if (size != UnknownSize) {
        const MappedFile mapped(file.handle(), size);
        if (mapped.Ok()) return DecodeBitmap(mapped.View(need), image);
        bytes.reserve(std::min(need, size));
    }
    if (!ReadUpTo(file, need, bytes)) return ReadFailure(file);
    return DecodeBitmap(bytes, image);
}

enum class Kind { None, Png, Jpeg, Gif, Tiff, Webp, Heic, Avif, JpegXl };

// The first bytes KindOf looks at.
constexpr qint64 KindBytes = 32;

// An ISO media file's brands say what it holds.
Kind IsoMediaKind(QByteArrayView head) {
    if (head.size() < 16 || head.sliced(4, 4) != "ftyp") return Kind::None;
    const qsizetype end = std::min<qsizetype>(head.size(), Be32(head, 0));
    bool heic = false, avif = false;
    for (qsizetype at = 8; at + 4 <= end; at += 4) {
        if (at == 12) continue;  // the minor version
        const QByteArrayView brand = head.sliced(at, 4);
        avif = avif || brand == "avif" || brand == "avis";
        heic = heic || brand == "heic" || brand == "heix" || brand == "hevc" || brand == "hevx" ||
               brand == "heim" || brand == "heis" || brand == "mif1" || brand == "msf1";
    }
    return avif ? Kind::Avif : heic ? Kind::Heic : Kind::None;
}

// The reader for a file's first bytes: only the kinds promised are decoded, so that no
// other reader (and no guess from a name) ever sees outside input.
Kind KindOf(QByteArrayView head) {
    const auto starts = [head](QByteArrayView magic) { return head.startsWith(magic); };
    if (starts("\x89PNG\r\n\x1a\n")) return Kind::Png;
    if (starts("\xff\xd8\xff")) return Kind::Jpeg;
    if (starts("GIF87a") || starts("GIF89a")) return Kind::Gif;
    if (starts(QByteArrayView("II*\0", 4)) || starts(QByteArrayView("MM\0*", 4)) ||
        starts(QByteArrayView("II+\0", 4)) || starts(QByteArrayView("MM\0+", 4)))
        return Kind::Tiff;
    if (starts("RIFF") && head.size() >= 12 && head.sliced(8, 4) == "WEBP") return Kind::Webp;
    if (starts("\xff\x0a") || starts(QByteArrayView("\0\0\0\x0cJXL \r\n\x87\n", 12)))
        return Kind::JpegXl;
    return IsoMediaKind(head);
}

// What a file of a kind Qt decodes holds, found from its structure before decoding.
struct Layout {
    qint64 width = 0, height = 0;
    qint64 leastBytes = 0;  // no valid file of this size is smaller
    qint64 end = 0;         // where the picture's data ends
    bool complete = false;  // the structure reaches its end within the data
    QByteArray exif, xmp, icc;
};

// Gives the bytes [at, at + count) of the file, or an empty view past its end.
using Bytes = std::function<QByteArray(qint64 at, qint64 count)>;

// Deflate codes at best 258 bytes in two bits: 1032 to 1.
constexpr qint64 DeflateBest = 1032;

Layout PngLayout(const Bytes& at) {
    Layout l;
    const QByteArray header = at(8, 25);
    if (header.size() < 25 || header.sliced(4, 4) != "IHDR") return l;
    l.width = Be32(header, 8);
    l.height = Be32(header, 12);
    const int depth = std::uint8_t(header[16]), type = std::uint8_t(header[17]);
    const int channels = type == 2 ? 3 : type == 4 ? 2 : type == 6 ? 4 : 1;
    l.leastBytes = static_cast<qint64>(
        std::min(1e18, double(l.width) * double(l.height) * channels * depth / 8 / DeflateBest));
    for (qint64 pos = 8;;) {
        const QByteArray chunk = at(pos, 8);
        if (chunk.size() < 8) return l;
        const qint64 length = Be32(chunk, 0);
        const QByteArray type4 = chunk.sliced(4, 4);
        if (type4 == "IEND") {
            l.complete = at(pos + 8, length + 4).size() == length + 4;
            l.end = pos + 12 + length;
            return l;
        }
        if (type4 == "eXIf" && l.exif.isEmpty()) l.exif = at(pos + 8, length);
        pos += 12 + length;
    }
}

// The size a WebP's first image chunk gives.
Layout WebpLayout(const Bytes& at, qint64 fileSize) {
    Layout l;
    const QByteArray head = at(0, 12);
    if (head.size() < 12) return l;
    l.end = 8 + qint64{Le32(head, 4)};
    l.complete = fileSize == UnknownSize || fileSize >= l.end;
    for (qint64 pos = 12; pos + 8 <= l.end;) {
        const QByteArray chunk = at(pos, 8);
        if (chunk.size() < 8) return l;
        const qint64 length = Le32(chunk, 4), data = pos + 8;
        const QByteArray type = chunk.first(4);
        if (type == "VP8X" && l.width == 0) {
            const QByteArray v = at(data, 10);
            if (v.size() == 10) {
                l.width = Le24(v, 4) + 1;
                l.height = Le24(v, 7) + 1;
            }
        } else if (type == "VP8 ") {
            const QByteArray v = at(data, 10);
            if (v.size() == 10 && l.width == 0) {
                l.width = Le16(v, 6) & 0x3FFF;
                l.height = Le16(v, 8) & 0x3FFF;
            }
            // Every macroblock of a key frame codes its modes with fixed probabilities: more
            // than a bit; half a bit is taken as the least.
            l.leastBytes = (l.width + 15) / 16 * ((l.height + 15) / 16) / 16;
        } else if (type == "VP8L" && l.width == 0) {
            // Lossless codes with one-symbol trees cost no bits at all: no bound.
            const QByteArray v = at(data, 5);
            if (v.size() == 5) {
                const std::uint32_t bits = Le32(v, 1);
                l.width = (bits & 0x3FFF) + 1;
                l.height = (bits >> 14 & 0x3FFF) + 1;
            }
        } else if (type == "EXIF" && l.exif.isEmpty()) {
            l.exif = at(data, length);
            if (l.exif.startsWith(QByteArrayView("Exif\0\0", 6))) l.exif.remove(0, 6);
        } else if (type == "XMP " && l.xmp.isEmpty()) {
            l.xmp = at(data, length);
        } else if (type == "ICCP" && l.icc.isEmpty()) {
            l.icc = at(data, length);
        }
        pos = data + length + (length & 1);
    }
    return l;
}

// LZW with 12-bit codes gives at best a 4096-byte string per code.
constexpr qint64 LzwBest = 4096 * 8 / 12;

// A GIF's screen and first frame; its blocks are followed to the trailer.
Layout GifLayout(const Bytes& at) {
    Layout l;
    const QByteArray screen = at(0, 13);
    if (screen.size() < 13) return l;
    l.width = Le16(screen, 6);
    l.height = Le16(screen, 8);
    qint64 pos = 13 + (screen[10] & 0x80 ? 3 * (2 << (screen[10] & 7)) : 0);
    const auto skipBlocks = [&](qint64& p) {
        for (;;) {
            const QByteArray size = at(p, 1);
            if (size.isEmpty()) return false;
            p += 1 + std::uint8_t(size[0]);
            if (size[0] == 0) return true;
        }
    };
    bool first = true;
    for (;;) {
        const QByteArray introducer = at(pos, 1);
        if (introducer.isEmpty()) return l;
        if (introducer[0] == ';') {
            l.complete = true;
            l.end = pos + 1;
            return l;
        }
        if (introducer[0] == '!') {
            pos += 2;
            if (!skipBlocks(pos)) return l;
        } else if (introducer[0] == ',') {
            const QByteArray frame = at(pos, 10);
            if (frame.size() < 10) return l;
            if (first) l.leastBytes = qint64{Le16(frame, 5)} * Le16(frame, 7) / LzwBest;
            first = false;
            pos += 10 + (frame[9] & 0x80 ? 3 * (2 << (frame[9] & 7)) : 0) + 1;
            if (!skipBlocks(pos)) return l;
        } else {
            return l;  // not a block: the decoder says what it makes of it
        }
    }
}

Layout LayoutOf(Kind kind, const Bytes& at, qint64 fileSize) {
    switch (kind) {
        case Kind::Png:
            return PngLayout(at);
        case Kind::Webp:
            return WebpLayout(at, fileSize);
        case Kind::Gif:
            return GifLayout(at);
        default:
            return {};
    }
}

const char* QtFormat(Kind kind) {
    switch (kind) {
        case Kind::Png:
            return "png";
        case Kind::Gif:
            return "gif";
        case Kind::Webp:
            return "webp";
        default:
            return nullptr;
    }
}

// A PNG, WebP or GIF through Qt's reader for it (and no other), from a device at its start.
PictureLoad LoadWithQt(QIODevice& device, Kind kind, const Layout& layout, qint64 fileSize,
                       qint64 limit, QImage& image, PictureExtras* extras) {
    if (layout.width > 0 && ExceedsLimit(layout.width, layout.height, limit))
        return TooLarge(layout.width, layout.height, limit);
    if (fileSize != UnknownSize && fileSize < layout.leastBytes)
        return TooSmallFor(layout.width, layout.height, fileSize, layout.leastBytes);
    if (!layout.complete) return EndsEarly();
    ImageWarningsHeld warnings;
    QImageReader reader(&device, QtFormat(kind));
    // The kind is known: Qt is not to ask every plugin whether it knows the content, which
    // loads them all.
    reader.setAutoDetectImageFormat(false);
    // The orientation is applied below, from the EXIF block, the same for every kind.
    reader.setAutoTransform(false);
    if (!reader.canRead()) return {BitmapStatus::Invalid, {}};
    const QSize size = reader.size();
    if (size.isValid() && ExceedsLimit(size.width(), size.height(), limit))
        return TooLarge(size.width(), size.height(), limit);
    reader.setAllocationLimit(static_cast<int>(limit * 8 / (1 << 20) + 1));
    QImage decoded;
    if (!reader.read(&decoded) || decoded.isNull()) return Damaged();
    if (ExceedsLimit(decoded.width(), decoded.height(), limit))
        return TooLarge(decoded.width(), decoded.height(), limit);
    // Alpha is dropped; wider channels narrow as round(v·255/max).
    decoded = std::move(decoded).convertToFormat(QImage::Format_RGB32);
    ApplyOrientation(decoded, ExifOrientation(layout.exif));
    if (extras) {
        extras->exif = layout.exif;
        extras->xmp = kind == Kind::Png ? decoded.text("XML:com.adobe.xmp").toUtf8() : layout.xmp;
        extras->icc = layout.icc.isEmpty() ? decoded.colorSpace().iccProfile() : layout.icc;
        extras->jpegQuality = -1;
    }
    image = std::move(decoded);
    return {};
}

PictureLoad Refusal(Kind kind) {
    switch (kind) {
        case Kind::Heic:
            return NotSupported("HEIC");
        case Kind::Avif:
            return NotSupported("AVIF");
        case Kind::JpegXl:
            return NotSupported("JPEG XL");
        default:
            return {BitmapStatus::Invalid, {}};
    }
}

// The largest file of another kind that is read whole from a pipe: the largest picture
// uncompressed, with room for its headers.
constexpr qint64 MaxStreamedBytes = MaxPictureBytes + (qint64{64} << 20);

// A picture held in memory whole (a pipe's, or the bytes a caller gives).
PictureLoad DecodeHeld(QByteArray& bytes, Kind kind, qint64 limit, QImage& image,
                       PictureExtras* extras) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    if (kind == Kind::Jpeg) return ReadJpeg(buffer, bytes.size(), image, extras, limit);
    if (kind == Kind::Tiff) return ReadTiff(buffer, bytes.size(), image, extras, limit);
    const Bytes at = [&bytes](qint64 from, qint64 count) {
        if (from < 0 || count < 0 || from >= bytes.size()) return QByteArray();
        return bytes.sliced(from, std::min<qint64>(count, bytes.size() - from));
    };
    const Layout layout = LayoutOf(kind, at, bytes.size());
    return LoadWithQt(buffer, kind, layout, bytes.size(), limit, image, extras);
}

PictureLoad LoadOtherKind(QFile& file, QByteArray& bytes, QImage& image, PictureExtras* extras,
                          qint64 limit) {
    // A file of no promised kind is refused from its first bytes, whatever follows.
    if (!ReadUpTo(file, KindBytes, bytes)) return ReadFailure(file);
    const Kind kind = KindOf(bytes);
    if (kind == Kind::None || kind == Kind::Heic || kind == Kind::Avif || kind == Kind::JpegXl)
        return Refusal(kind);
    const qint64 size = file.isSequential() ? UnknownSize : file.size();
    if (kind == Kind::Jpeg) {
        // Streamed, from the bytes already read on: a pipe is read no further than the
        // picture's end marker.
        QBuffer head(&bytes);
        head.open(QIODevice::ReadOnly);
        class Joined : public QIODevice {
        public:
            Joined(QIODevice& first, QIODevice& second) : first_(first), second_(second) {
                open(QIODevice::ReadOnly);
            }
            bool isSequential() const override { return true; }

        protected:
            qint64 readData(char* data, qint64 max) override {
                const qint64 got = first_.read(data, max);
                return got > 0 ? got : second_.read(data, max);
            }
            qint64 writeData(const char*, qint64) override { return -1; }

        private:
            QIODevice &first_, &second_;
        } joined(head, file);
        return ReadJpeg(joined, size, image, extras, limit);
    }
    if (size != UnknownSize) {
        if (!file.seek(0)) return ReadFailure(file);
        if (kind == Kind::Tiff) return ReadTiff(file, size, image, extras, limit);
        const Bytes at = [&file, size](qint64 from, qint64 count) {
            if (from < 0 || count < 0 || from >= size || !file.seek(from)) return QByteArray();
            return file.read(std::min(count, size - from));
        };
        const Layout layout = LayoutOf(kind, at, size);
        if (!file.seek(0)) return ReadFailure(file);
        return LoadWithQt(file, kind, layout, size, limit, image, extras);
    }
    // A pipe cannot go back: it is read as far as the picture's structure reaches (PNG,
    // WebP, GIF) or up to the largest a picture can need (TIFF).
    bool failed = false;
    const Bytes at = [&](qint64 from, qint64 count) {
        if (from < 0 || count < 0 || from + count > MaxStreamedBytes) return QByteArray();
        if (from + count > bytes.size() && !ReadUpTo(file, from + count, bytes)) failed = true;
        if (from >= bytes.size()) return QByteArray();
        return bytes.sliced(from, std::min<qint64>(count, bytes.size() - from));
    };
    if (kind == Kind::Tiff) {
        if (!ReadUpTo(file, MaxStreamedBytes + 1, bytes)) return ReadFailure(file);
        if (bytes.size() > MaxStreamedBytes) return {BitmapStatus::Invalid, {}};
    } else {
        const Layout layout = LayoutOf(kind, at, UnknownSize);
        if (layout.end > 0) at(0, layout.end);
        if (failed) return ReadFailure(file);
    }
    return DecodeHeld(bytes, kind, limit, image, extras);
}

PictureLoad Load(const QString& path, QImage& image, PictureExtras* extras,
                 const PictureReadOptions& options, bool bitmapsOnly) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return ReadFailure(file);
    const qint64 limit = PixelLimit(options);
    // What a file is, is decided from its first bytes, whatever kind of file it is.
    QByteArray bytes;
    if (!ReadUpTo(file, BitmapSignatureBytes, bytes)) return ReadFailure(file);
    if (BeginsLikeBitmap(bytes)) {
        if (extras) *extras = {};
        return LoadBitmapRest(file, bytes, image, limit);
    }
    if (bitmapsOnly || bytes.size() < BitmapSignatureBytes) return {BitmapStatus::Invalid, {}};
    return LoadOtherKind(file, bytes, image, extras, limit);
}

}  // namespace

PictureLoad DecodePicture(const QByteArray& bytes, QImage& image) {
    if (BeginsLikeBitmap(bytes)) return DecodeBitmap(bytes, image);
    if (bytes.size() < BitmapSignatureBytes) return {BitmapStatus::Invalid, {}};
    const Kind kind =
        KindOf(QByteArrayView(bytes).first(std::min<qsizetype>(bytes.size(), KindBytes)));
    if (kind == Kind::None || kind == Kind::Heic || kind == Kind::Avif || kind == Kind::JpegXl)
        return Refusal(kind);
    QByteArray copy = bytes;
    return DecodeHeld(copy, kind, DefaultMaxPixels, image, nullptr);
}

PictureLoad LoadPictureFile(const QString& path, QImage& image) {
    return Load(path, image, nullptr, {}, false);
}

PictureLoad LoadBitmapFile(const QString& path, QImage& image) {
    return Load(path, image, nullptr, {}, true);
}

PictureLoad LoadPictureFile(const QString& path, QImage& image, PictureExtras* extras,
                            const PictureReadOptions& options) {
    return Load(path, image, extras, options, false);
}
