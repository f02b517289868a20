#pragma once
// Small pictures of every kind the readers meet, made in code with the format libraries
// themselves, and the damage done to them: each test builds what it shows.

#include <QByteArray>
#include <QImage>
#include <cstdint>
#include <vector>

namespace fixtures {

// Smooth ramps, which lossy formats keep to within a few levels.
QImage Ramps(int width, int height);

enum class JpegColor { Ycc, Gray, Cmyk, Ycck };

struct JpegSpec {
    int width = 64, height = 48;
    int quality = 90;
    JpegColor color = JpegColor::Ycc;
    bool fullChroma = false;  // 4:4:4 instead of 4:2:0
    bool progressive = false;
    // Progressive scans that send each AC coefficient of each component on its own, first
    // at half precision and then its last bit: 1 + 3·63·2 scans, every one valid.
    bool manyScans = false;
    bool arithmetic = false;
    QByteArray exif{}, xmp{}, icc{};  // written as APP1 / APP1 / APP2 markers when set
};
QByteArray Jpeg(const JpegSpec& spec);

// The offset of the first marker of this kind (0xC0 for a baseline frame), or -1.
qsizetype FindMarker(const QByteArray& jpeg, int marker);

// An EXIF block (from its TIFF header on) whose only entry is the orientation.
QByteArray ExifWithOrientation(int orientation);

// The CRC-32 of PNG chunks and zlib.
std::uint32_t Crc32(const QByteArray& bytes);

// PNG chunks, with their lengths and CRCs.
QByteArray PngChunk(const char* type, const QByteArray& data);
// A PNG as Qt writes it, with extra chunks placed after its header chunk.
QByteArray PngWith(const QImage& image, const QByteArray& chunksAfterHeader);

// A lossless WebP of image in the extended layout, with an EXIF chunk when exif is set.
QByteArray WebpWith(const QImage& image, const QByteArray& exif);

struct TiffSpec {
    int width = 4, height = 2;
    int samples = 3;                                    // 1 (palette), 3 or 4
    int bits = 8;                                       // 8 or 16 per sample
    int extraSample = -1;                               // EXTRASAMPLE_* for the fourth sample
    std::vector<std::uint16_t> data{};                  // samples, row by row
    std::vector<std::uint16_t> red{}, green{}, blue{};  // a colour map for palette pictures
    int orientation = 1;
    bool dngVersion = false;   // marked as a DNG
    bool cfaSubImage = false;  // a colour filter array behind the picture, as raw files have
};
QByteArray Tiff(const TiffSpec& spec);

inline void PutBe32(QByteArray& b, qsizetype at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char(v >> (24 - 8 * i));
}

}  // namespace fixtures
