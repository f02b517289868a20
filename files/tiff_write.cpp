/*
 * Encodes a picture as a Deflate-compressed RGB TIFF held in memory. EncodeTiff has libtiff loaded
 * first, then Encode opens a handle whose callbacks share one Memory: Put and Seek move its
 * position, Size reports its length and Keep holds the reason for a failure. The caller's array is
 * assigned only after the directory is written and the handle closed, so a failure leaves it as it
 * was.
 */
#include <QtEndian>
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "picture_writers.h"
#include "tiff_library.h"

namespace {

LINTROPE_TIFF_FUNCTIONS(LINTROPE_TIFF_USE)

// The file grows in memory; libtiff seeks back to fill in offsets, so it is a buffer
// with a position rather than a stream.
struct Memory {
    QByteArray bytes;
    qint64 position = 0;
    QString messages;
};

tsize_t ReadNothing(thandle_t, tdata_t, tsize_t) {
    return 0;
}

// Overwrites inside the buffer and grows it only past the end: with 100 bytes held, 4 bytes put at
// position 4 leave the size at 100, while 4 put at 98 make it 102.
tsize_t Put(thandle_t handle, tdata_t data, tsize_t size) {
    auto* memory = static_cast<Memory*>(handle);
    const qint64 end = memory->position + size;
    if (end > memory->bytes.size()) memory->bytes.resize(end);
    std::memcpy(memory->bytes.data() + memory->position, data, std::size_t(size));
    memory->position = end;
    return size;
}

toff_t Seek(thandle_t handle, toff_t offset, int whence) {
    auto* memory = static_cast<Memory*>(handle);
    const qint64 base = whence == SEEK_CUR   ? memory->position
                        : whence == SEEK_END ? memory->bytes.size()
                                             : 0;
    // The offset type is unsigned, so a step back arrives wrapped and the cast restores its sign:
    // -4 from the end of 100 bytes gives 96.
    memory->position = base + qint64(offset);
    return toff_t(memory->position);
}

int Close(thandle_t) {
    return 0;
}

toff_t Size(thandle_t handle) {
    return toff_t(static_cast<Memory*>(handle)->bytes.size());
}

// libtiff's errors and warnings are kept with this file instead of printed.
int Keep(TIFF*, void* user, const char* module, const char* format, va_list args) {
    auto* memory = static_cast<Memory*>(user);
    char line[512];
    std::vsnprintf(line, sizeof line, format, args);
    // The first message wins; later ones are dropped.
    if (memory->messages.isEmpty())
        memory->messages = module ? QString("%1: %2").arg(module, line) : QString(line);
    // A nonzero result tells libtiff the message is dealt with, so its global handlers stay quiet.
    return 1;
}

// The zlib level PNG is written at too: on photographs, files within a few per cent of
// level 6 in a third of its time.
constexpr int DeflateLevel = 4;

bool Encode(const QImage& source, const QByteArray& icc, QByteArray& file, QString* reason) {
    // Both formats hold one QRgb per pixel, which the row loop reads in place; alpha is dropped
    // there.
    const bool direct =
        source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32;
    const QImage image = direct ? source : source.convertToFormat(QImage::Format_RGB32);
    const int width = image.width(), height = image.height();

    Memory memory;
    memory.bytes.reserve(qsizetype(width) * height);  // about what Deflate leaves of a photograph
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, Keep, &memory);
    TIFFOpenOptionsSetWarningHandlerExtR(options, Keep, &memory);
    TIFF* tiff = TIFFClientOpenExt("picture", "w", &memory, ReadNothing, Put, Seek, Close, Size,
                                   nullptr, nullptr, options);
    TIFFOpenOptionsFree(options);
    auto failed = [&] {
        if (tiff) TIFFClose(tiff);
        if (reason)
            *reason = memory.messages.isEmpty() ? QString("TIFF writing failed") : memory.messages;
        return false;
    };
    if (!tiff) return failed();
    // Strips of about 256 KiB: large enough for Deflate, small enough for any reader.
    const auto rowsPerStrip = uint32_t(std::max(1, (256 << 10) / std::max(1, width * 3)));
    // A width of 1000 makes 3000-byte rows and so 87 rows a strip; a row over 256 KiB would give
    // 0, hence the minimum of 1. Compression comes before predictor and zip quality, tags libtiff
    // knows only once the codec is set. 3780 dots per metre are stored as 37.8 per centimetre.
    bool ok = TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(width)) &&
              TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(height)) &&
              TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8) &&
              TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3) &&
              TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
              TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
              TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE) &&
              TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL) &&
              TIFFSetField(tiff, TIFFTAG_ZIPQUALITY, DeflateLevel) &&
              TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip) &&
              TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_CENTIMETER) &&
              TIFFSetField(tiff, TIFFTAG_XRESOLUTION, float(image.dotsPerMeterX() / 100.0)) &&
              TIFFSetField(tiff, TIFFTAG_YRESOLUTION, float(image.dotsPerMeterY() / 100.0));
    if (ok && !icc.isEmpty())
        ok = TIFFSetField(tiff, TIFFTAG_ICCPROFILE, uint32_t(icc.size()), icc.constData());
    std::vector<unsigned char> row(std::size_t(width) * 3);
    for (int y = 0; ok && y < height; ++y) {
        const auto* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            row[3 * x] = uchar(qRed(pixels[x]));
            row[3 * x + 1] = uchar(qGreen(pixels[x]));
            row[3 * x + 2] = uchar(qBlue(pixels[x]));
        }
        // Rows go in from top to bottom because compressed strips cannot be written out of order.
        // Failure is -1, which would pass as true, so the result is compared with 1.
        ok = TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) == 1;
    }
    if (!ok || !TIFFWriteDirectory(tiff)) return failed();
    // Closing can still write through Put, so the bytes are moved out only afterwards.
    TIFFClose(tiff);
    file = std::move(memory.bytes);
    return true;
}

}  // namespace

bool EncodeTiff(const QImage& source, const QByteArray& icc, QByteArray& file, QString* reason) {
    if (QString why; !libtiff::Load(&why)) {
        if (reason) *reason = "TIFF pictures cannot be written: " + why;
        return false;
    }
    return Encode(source, icc, file, reason);
}
