/*
 * Builds encoded pictures in memory, with control over details an ordinary save does not offer.
 * JPEG files are produced by libjpeg from a specification; PNG and WebP files are encoded by Qt
 * and then taken apart to insert chunks; TIFF files go through libtiff and a temporary file. The
 * builders return the finished bytes, and the small helpers for checksums, number layout and
 * marker search serve to assemble or inspect them.
 */
#include "picture_fixtures.h"

#include <tiffio.h>

#include <QBuffer>
#include <QTemporaryFile>
#include <cstdio>
#include <cstdlib>

// clang-format off
#include <jpeglib.h>
// clang-format on

namespace fixtures {

// Blue wraps at 256: at (20, 13) the product 260 is stored as 4.
QImage Ramps(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, (x * y) & 0xFF));
    return image;
}

// The libjpeg calls depend on their order: input layout, then defaults, then the overrides that
// the defaults would otherwise reset, then start, extra markers, rows and finish.
QByteArray Jpeg(const JpegSpec& s) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // Must be in place before the compressor is created, which may already report errors. The
    // standard handler exits the process on a fatal one, so an impossible specification ends the
    // test program.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    // A null pointer and zero size make libjpeg allocate and grow the buffer itself; it is freed
    // at the end of this function.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = s.width;
    info.image_height = s.height;
    const bool gray = s.color == JpegColor::Gray;
    const bool cmyk = s.color == JpegColor::Cmyk || s.color == JpegColor::Ycck;
    info.input_components = gray ? 1 : cmyk ? 4 : 3;
    info.in_color_space = gray ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&info);
    // Rows are supplied as CMYK in both four-channel cases. The default would store them
    // unchanged, so YCCK has to be requested and libjpeg converts.
    if (s.color == JpegColor::Ycck) jpeg_set_colorspace(&info, JCS_YCCK);
    jpeg_set_quality(&info, s.quality, TRUE);
    // The defaults store colour at half resolution for YCbCr; factors of 1 throughout keep it at
    // full size.
    if (s.fullChroma)
        for (int c = 0; c < info.num_components; ++c)
            info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    info.arith_code = s.arithmetic;
    // Declared out here because libjpeg keeps only a pointer to the scans, and they must live
    // until compression finishes.
    std::vector<jpeg_scan_info> scans;
    if (s.manyScans) {
        // One scan carries the DC values of the three components. Each of the 63 AC coefficients
        // then takes two scans per component, first without its lowest bit and then that bit, for
        // 1 + 3 * 63 * 2 = 379 scans. This needs a three-component picture.
        scans.push_back({3, {0, 1, 2, 0}, 0, 0, 0, 0});
        for (int c = 0; c < 3; ++c)
            for (int k = 1; k < 64; ++k) {
                scans.push_back({1, {c, 0, 0, 0}, k, k, 0, 1});
                scans.push_back({1, {c, 0, 0, 0}, k, k, 1, 0});
            }
        info.scan_info = scans.data();
        info.num_scans = static_cast<int>(scans.size());
    } else if (s.progressive) {
        jpeg_simple_progression(&info);
    }
    jpeg_start_compress(&info, TRUE);
    // Extra markers may only be written between the start of compression and the first row.
    if (!s.exif.isEmpty()) {
        const QByteArray payload = QByteArray("Exif\0\0", 6) + s.exif;
        jpeg_write_marker(&info, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(payload.data()),
                          payload.size());
    }
    if (!s.xmp.isEmpty()) {
        const QByteArray payload = QByteArray("http://ns.adobe.com/xap/1.0/\0", 29) + s.xmp;
        jpeg_write_marker(&info, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(payload.data()),
                          payload.size());
    }
    if (!s.icc.isEmpty())
        jpeg_write_icc_profile(&info, reinterpret_cast<const JOCTET*>(s.icc.data()), s.icc.size());
    const QImage ramps = Ramps(s.width, s.height);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(s.width) * info.input_components);
    // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
    while (info.next_scanline < info.image_height) {
        const int y = static_cast<int>(info.next_scanline);
        for (int x = 0; x < s.width; ++x) {
            const QRgb p = ramps.pixel(x, y);
            JSAMPLE* px = &row[static_cast<std::size_t>(x) * info.input_components];
            if (gray) {
                px[0] = static_cast<JSAMPLE>(qGray(p));
            } else if (cmyk) {
                // Halving keeps the inks between 128 and 255: red 200 gives 155. The fourth
                // channel grows by one per column and wraps to 0 at column 128.
                px[0] = static_cast<JSAMPLE>(255 - qRed(p) / 2);
                px[1] = static_cast<JSAMPLE>(255 - qGreen(p) / 2);
                px[2] = static_cast<JSAMPLE>(255 - qBlue(p) / 2);
                px[3] = static_cast<JSAMPLE>(128 + x);
            } else {
                px[0] = static_cast<JSAMPLE>(qRed(p));
                px[1] = static_cast<JSAMPLE>(qGreen(p));
                px[2] = static_cast<JSAMPLE>(qBlue(p));
            }
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    // Finishing flushes the last data and settles out and size, so the bytes can be copied only
    // afterwards.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    QByteArray bytes(reinterpret_cast<const char*>(out), static_cast<qsizetype>(size));
    std::free(out);
    return bytes;
}

// Returns the offset of the marker's 0xFF byte, or -1. The walk starts behind the start-of-image
// marker and jumps by 2 plus the stored length, so a length of 34 moves 36 bytes. It suits
// segments ahead of the compressed data, which has no such lengths.
qsizetype FindMarker(const QByteArray& jpeg, int marker) {
    for (qsizetype at = 2; at + 4 <= jpeg.size();) {
        if (std::uint8_t(jpeg[at]) != 0xFF) return -1;
        if (std::uint8_t(jpeg[at + 1]) == marker) return at;
        at += 2 + (std::uint8_t(jpeg[at + 2]) << 8 | std::uint8_t(jpeg[at + 3]));
    }
    return -1;
}

// Holds no "Exif" prefix, since Jpeg adds that itself.
QByteArray ExifWithOrientation(int orientation) {
    return QByteArray("MM\0*\0\0\0\x08\0\x01", 10) + QByteArray("\x01\x12\0\x03\0\0\0\x01\0", 9) +
           char(orientation) + QByteArray(6, '\0');
}

namespace {

QByteArray Encoded(const QImage& image, const char* format, int quality = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

// Appends the lowest byte first: 300 in 3 bytes becomes 2C 01 00. At most 4 bytes make sense for a
// 32-bit value.
void PutLe(QByteArray& b, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.append(char(v >> (8 * i)));
}

}  // namespace

std::uint32_t Crc32(const QByteArray& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<std::uint8_t>(c);
        // The subtraction yields all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray PngChunk(const char* type, const QByteArray& data) {
    QByteArray chunk(4, '\0');
    // The length counts the data only, while the checksum also covers the type.
    PutBe32(chunk, 0, static_cast<std::uint32_t>(data.size()));
    const QByteArray body = QByteArray(type) + data;
    QByteArray crc(4, '\0');
    PutBe32(crc, 0, Crc32(body));
    return chunk + body + crc;
}

QByteArray PngWith(const QImage& image, const QByteArray& chunksAfterHeader) {
    const QByteArray png = Encoded(image, "PNG");
    return png.left(33) + chunksAfterHeader + png.mid(33);  // signature and IHDR: 33 bytes
}

QByteArray WebpWith(const QImage& image, const QByteArray& exif) {
    const QByteArray simple = Encoded(image, "WEBP", 100);  // RIFF, size, WEBP, VP8L chunk
    // Drops the outer 12-byte header, because the chunk is wrapped in a new container below.
    const QByteArray bitstream = simple.mid(12);
    QByteArray body = "WEBP";
    body += "VP8X";
    PutLe(body, 10, 4);
    PutLe(body, exif.isEmpty() ? 0 : 0x08, 4);
    // Sizes are stored less one in three bytes: width 300 is written as 299, or 2B 01 00.
    PutLe(body, image.width() - 1, 3);
    PutLe(body, image.height() - 1, 3);
    body += bitstream;
    if (!exif.isEmpty()) {
        body += "EXIF";
        PutLe(body, exif.size(), 4);
        body += exif;
        // Chunks are padded to an even length. The padding is left out of the chunk's own size but
        // counts in the RIFF size.
        if (exif.size() & 1) body += '\0';
    }
    QByteArray riff = "RIFF";
    PutLe(riff, body.size(), 4);
    return riff + body;
}

QByteArray Tiff(const TiffSpec& s) {
    QTemporaryFile file;
    file.open();
    const QByteArray name = QFile::encodeName(file.fileName());
    TIFF* tif = TIFFOpen(name.constData(), "w");
    const auto directory = [&](bool cfa) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, s.width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, s.height);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, cfa ? 16 : s.bits);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, cfa ? 1 : s.samples);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, s.height);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        const int photometric = cfa              ? PHOTOMETRIC_CFA
                                : s.samples == 1 ? PHOTOMETRIC_PALETTE
                                                 : PHOTOMETRIC_RGB;
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    };
    directory(false);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, s.orientation);
    if (s.extraSample >= 0) {
        const std::uint16_t kind = static_cast<std::uint16_t>(s.extraSample);
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &kind);
    }
    // libtiff reads one entry per possible sample value from each table, so 8-bit samples need 256
    // in each. The bit depth has to be set already.
    if (s.samples == 1)
        TIFFSetField(tif, TIFFTAG_COLORMAP, s.red.data(), s.green.data(), s.blue.data());
    if (s.dngVersion) {
        const std::uint8_t version[] = {1, 4, 0, 0};
        TIFFSetField(tif, TIFFTAG_DNGVERSION, version);
    }
    std::uint64_t sub = 0;
    // Announces one subdirectory, so libtiff files the next directory written under this one and
    // replaces the zero offset.
    if (s.cfaSubImage) TIFFSetField(tif, TIFFTAG_SUBIFD, 1, &sub);
    QByteArray pixels;
    for (const std::uint16_t v : s.data) {
        // Samples go in host byte order, which is also what libtiff writes by default; at other
        // depths only the low byte is kept.
        if (s.bits == 16)
            pixels.append(reinterpret_cast<const char*>(&v), 2);
        else
            pixels.append(char(v));
    }
    TIFFWriteEncodedStrip(tif, 0, pixels.data(), pixels.size());
    TIFFWriteDirectory(tif);
    if (s.cfaSubImage) {
        directory(true);
        const QByteArray raw(s.width * s.height * 2, '\x10');
        TIFFWriteEncodedStrip(tif, 0, const_cast<char*>(raw.data()), raw.size());
        TIFFWriteDirectory(tif);
    }
    // Closing flushes the file. The temporary file's own handle still stands at the start, so
    // readAll returns the whole of it.
    TIFFClose(tif);
    return file.readAll();
}

}  // namespace fixtures
