#include "tiff_read.h"

#include <QColorSpace>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "color_raster.h"
#include "picture_read_support.h"
#include "tiff_library.h"

namespace {

using namespace picture_read;

LINTROPE_TIFF_FUNCTIONS(LINTROPE_TIFF_USE)

struct Client {
    QIODevice* device;
    qint64 size;
    bool failed = false;  // libtiff reported an error
};

tmsize_t ReadProc(thandle_t handle, void* data, tmsize_t count) {
    auto* c = static_cast<Client*>(handle);
    return static_cast<tmsize_t>(c->device->read(static_cast<char*>(data), count));
}
tmsize_t WriteProc(thandle_t, void*, tmsize_t) {
    return -1;
}
toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
    auto* c = static_cast<Client*>(handle);
    qint64 to = static_cast<qint64>(offset);
    if (whence == SEEK_CUR) to += c->device->pos();
    if (whence == SEEK_END) to += c->size;
    if (to < 0 || !c->device->seek(to)) return static_cast<toff_t>(-1);
    return static_cast<toff_t>(to);
}
int CloseProc(thandle_t) {
    return 0;
}
toff_t SizeProc(thandle_t handle) {
    return static_cast<toff_t>(static_cast<Client*>(handle)->size);
}
int MapProc(thandle_t, void**, toff_t*) {
    return 0;
}
void UnmapProc(thandle_t, void*, toff_t) {}

int OnError(TIFF*, void* user, const char*, const char*, va_list) {
    static_cast<Client*>(user)->failed = true;
    return 1;
}
int OnWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;  // unknown tags and the like: nothing about the pixels
}

// The most a compression can shrink the raw bytes, at best; 0 where there is no useful
// bound (arithmetic and dictionary coders that can code a long run in almost nothing).
qint64 BestRatio(int compression) {
    switch (compression) {
        case COMPRESSION_NONE:
            return 1;
        case COMPRESSION_PACKBITS:
            return 64;  // 128 bytes in two
        case COMPRESSION_LZW:
            return 4096 * 8 / 12 + 1;  // a 4096-byte string per 12-bit code
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_DEFLATE:
            return 1032 + 1;  // 258 bytes in two bits
        default:
            return 0;
    }
}

bool IsRaw(TIFF* tif) {
    std::uint8_t* version = nullptr;  // four bytes, the count fixed
    if (TIFFGetField(tif, TIFFTAG_DNGVERSION, &version)) return true;
    std::uint16_t photometric = 0;
    if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) &&
        (photometric == PHOTOMETRIC_CFA || photometric == 34892 /* linear raw */))
        return true;
    // Sub-images: a colour filter array behind a small preview.
    std::uint16_t subCount = 0;
    std::uint64_t* subOffsets = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_SUBIFD, &subCount, &subOffsets) || subCount == 0) return false;
    const std::vector<std::uint64_t> offsets(subOffsets, subOffsets + subCount);
    const tdir_t main = TIFFCurrentDirectory(tif);
    bool raw = false;
    for (const std::uint64_t at : offsets) {
        if (!TIFFSetSubDirectory(tif, at)) continue;
        if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) &&
            (photometric == PHOTOMETRIC_CFA || photometric == 34892))
            raw = true;
    }
    TIFFSetDirectory(tif, main);
    return raw;
}

// The strips or tiles must lie within the file; their sizes bound what they can decode to.
// (libtiff replaces a single uncompressed strip's byte count that is too small by the
// count the picture needs, so the file's own size is checked first.)
PictureLoad CheckData(TIFF* tif, qint64 fileSize, qint64 width, qint64 height) {
    std::uint16_t compression = COMPRESSION_NONE, bits = 1, samples = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    const qint64 ratio = BestRatio(compression);
    const qint64 least = ratio ? width * height / 8 * bits * samples / ratio : 0;
    if (fileSize < least) return TooSmallFor(width, height, fileSize, least);
    const bool tiled = TIFFIsTiled(tif);
    const std::uint32_t pieces = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    std::uint64_t* offsets = nullptr;
    std::uint64_t* counts = nullptr;
    if (!TIFFGetField(tif, tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS, &offsets) ||
        !TIFFGetField(tif, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &counts) ||
        !offsets || !counts)
        return Damaged();
    qint64 stored = 0;
    for (std::uint32_t i = 0; i < pieces; ++i) {
        const std::uint64_t end = offsets[i] + counts[i];
        if (end < offsets[i] || end > static_cast<std::uint64_t>(fileSize)) return EndsEarly();
        stored += static_cast<qint64>(counts[i]);
    }
    if (stored < least) return TooSmallFor(width, height, fileSize, least);
    return {};
}

// A colour map of 16-bit levels narrows as every other 16-bit channel does. (A map whose
// levels all lie below 256 was written as 8-bit levels by old writers: libtiff keeps those.)
void NarrowColorMap(TIFF* tif) {
    std::uint16_t bits = 0;
    std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits) || bits > 16 ||
        !TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue))
        return;
    const std::size_t n = std::size_t{1} << bits;
    bool wide = false;
    for (std::size_t i = 0; i < n; ++i)
        wide = wide || red[i] > 255 || green[i] > 255 || blue[i] > 255;
    if (!wide) return;
    std::vector<std::uint16_t> r(n), g(n), b(n);
    const auto narrow = [](std::uint16_t v) { return std::uint16_t((v * 255u + 32767u) / 65535u); };
    for (std::size_t i = 0; i < n; ++i) {
        r[i] = narrow(red[i]);
        g[i] = narrow(green[i]);
        b[i] = narrow(blue[i]);
    }
    TIFFSetField(tif, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
}

QByteArray Blob(TIFF* tif, ttag_t tag) {
    std::uint32_t count = 0;
    void* data = nullptr;
    if (!TIFFGetField(tif, tag, &count, &data) || !data) return {};
    return QByteArray(static_cast<const char*>(data), static_cast<qsizetype>(count));
}

PictureLoad Decode(TIFF* tif, Client& client, qint64 maxPixels, QImage& image,
                   PictureExtras* extras) {
    std::uint32_t w = 0, h = 0;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h) ||
        w == 0 || h == 0)
        return Damaged();
    if (IsRaw(tif)) return NotSupported("Camera raw (DNG)");
    if (ExceedsLimit(w, h, maxPixels)) return TooLarge(w, h, maxPixels);
    if (const PictureLoad data = CheckData(tif, client.size, w, h); data.status != BitmapStatus::Ok)
        return data;
    // Unassociated alpha is relabelled as associated: libtiff then keeps the colour
    // channels as they are stored instead of multiplying them by alpha.
    std::uint16_t extraCount = 0;
    std::uint16_t* extra = nullptr;
    if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extraCount > 0) {
        std::vector<std::uint16_t> kinds(extra, extra + extraCount);
        for (std::uint16_t& k : kinds)
            if (k == EXTRASAMPLE_UNASSALPHA) k = EXTRASAMPLE_ASSOCALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, extraCount, kinds.data());
    }
    NarrowColorMap(tif);
    char message[1024] = {};
    TIFFRGBAImage reader{};
    if (!TIFFRGBAImageOK(tif, message) || !TIFFRGBAImageBegin(&reader, tif, 0, message))
        return client.failed ? Damaged() : PictureLoad{BitmapStatus::Invalid, {}};
    // The rows in the order they are stored; the orientation is applied below, as for EXIF.
    const int orientation = reader.orientation;
    reader.req_orientation = reader.orientation;
    QImage out = NewPicture(static_cast<int>(w), static_cast<int>(h), QImage::Format_RGB32);
    if (out.isNull() || out.bytesPerLine() != qsizetype{4} * w) {
        TIFFRGBAImageEnd(&reader);
        return TooLarge(w, h, maxPixels);
    }
    auto* raster = reinterpret_cast<std::uint32_t*>(out.bits());
    const int ok = TIFFRGBAImageGet(&reader, raster, w, h);
    TIFFRGBAImageEnd(&reader);
    if (!ok || client.failed) return Damaged();
    // libtiff's ABGR to the picture's opaque ARGB.
    const qsizetype count = qsizetype{w} * h;
    for (qsizetype i = 0; i < count; ++i) {
        const std::uint32_t p = raster[i];
        raster[i] = 0xFF000000u | (p & 0xFF) << 16 | (p & 0xFF00) | (p >> 16 & 0xFF);
    }
    const QByteArray icc = Blob(tif, TIFFTAG_ICCPROFILE);
    if (!icc.isEmpty()) {
        const QColorSpace space = QColorSpace::fromIccProfile(icc);
        if (space.isValid()) out.setColorSpace(space);
    }
    ApplyOrientation(out, orientation);
    if (extras) {
        *extras = {};
        extras->icc = icc;
        extras->xmp = Blob(tif, TIFFTAG_XMLPACKET);
    }
    image = std::move(out);
    return {};
}

// Writers put the directory after the pixels: a cut file loses it first.
bool FirstDirectoryMissing(QIODevice& device, qint64 fileSize) {
    if (!device.seek(0)) return false;
    const QByteArray head = device.read(16);
    if (head.size() < 8) return true;
    const bool little = head[0] == 'I';
    const auto number = [&](int at, int bytes) {
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= std::uint64_t(std::uint8_t(head[little ? at + i : at + bytes - 1 - i])) << (8 * i);
        return v;
    };
    const bool big = number(2, 2) == 43;
    if (big && head.size() < 16) return true;
    return (big ? number(8, 8) : number(4, 4)) + 2 > static_cast<std::uint64_t>(fileSize);
}

PictureLoad Read(QIODevice& device, qint64 fileSize, QImage& image, PictureExtras* extras,
                 qint64 maxPixels) {
    Client client{&device, fileSize};
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, OnError, &client);
    TIFFOpenOptionsSetWarningHandlerExtR(options, OnWarning, &client);
    // No single allocation larger than the largest picture (plus a strip's room).
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(maxPixels * 8 + (1 << 20)));
    // "m": no mapping, the device is read; "c": strips as stored, not cut into pieces,
    // so that their sizes are the file's own.
    TIFF* tif = TIFFClientOpenExt("picture", "rmc", &client, ReadProc, WriteProc, SeekProc,
                                  CloseProc, SizeProc, MapProc, UnmapProc, options);
    TIFFOpenOptionsFree(options);
    if (!tif) return FirstDirectoryMissing(device, fileSize) ? EndsEarly() : Damaged();
    const PictureLoad load = Decode(tif, client, maxPixels, image, extras);
    TIFFClose(tif);
    return load;
}

}  // namespace

PictureLoad ReadTiff(QIODevice& device, qint64 fileSize, QImage& image, PictureExtras* extras,
                     qint64 maxPixels) {
    if (QString why; !libtiff::Load(&why))
        return {BitmapStatus::ReadError, "TIFF pictures cannot be read: " + why};
    return Read(device, fileSize, image, extras, maxPixels);
}
