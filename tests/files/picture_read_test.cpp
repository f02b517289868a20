// What the picture readers refuse and what they keep, on small pictures made in code.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tiffio.h>

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <cmath>
#include <csignal>
#include <thread>

#include "bmp_builder.h"
#include "jpeg_read.h"
#include "picture_file.h"
#include "picture_fixtures.h"

namespace {

using namespace fixtures;

// Each test gets a fresh folder of its own, removed with the fixture, so files from one test
// cannot reach another. Cases within a test may reuse a name such as a.jpg and then replace the
// file. The members are public because ExpectRefused, a free function, calls Put.
class PictureRead : public testing::Test {
public:
    QTemporaryDir dir;
    QString Path(const QString& name) const { return dir.filePath(name); }
    // Returns the path so that a call can stand directly inside LoadPictureFile. A failed write is
    // reported with EXPECT, since ASSERT cannot be used in a function that returns a value; the
    // test then goes on.
    QString Put(const QString& name, const QByteArray& bytes) const {
        EXPECT_TRUE(bmp::Write(Path(name), bytes)) << name.toStdString();
        return Path(name);
    }
};

// A quality of -1 leaves the choice to Qt. The buffer writes straight into bytes, which is
// declared first so that it outlives the buffer.
QByteArray Encoded(const QImage& image, const char* format, int quality = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format, quality)) << format;
    return bytes;
}

// The number of pixels that differ between two pictures of the same size.
int Differing(const QImage& a, const QImage& b) {
    // pixel() gives the colour as a QRgb whatever the storage, so the two pictures may have
    // different formats. The loops follow a's size alone, which is why callers must check that the
    // sizes match first.
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) count += a.pixel(x, y) != b.pixel(x, y);
    return count;
}

// A GIF screen of the given size, with a one-pixel frame.
QByteArray Gif(int width, int height) {
    const unsigned char bytes[] = {'G', 'I',  'F', '8', '9', 'a', 0, 0,    0, 0, 0x80, 0,
                                   0,   0xFF, 0,   0,   0,   0,   0, ',',  0, 0, 0,    0,
                                   1,   0,    1,   0,   0,   2,   2, 0x44, 1, 0, ';'};
    QByteArray gif(reinterpret_cast<const char*>(bytes), sizeof bytes);
    // Width and height are stored low byte first in bytes 6 to 9, so 300 would become 0x2C, 0x01.
    // Both must fit in 16 bits. The frame stays one pixel large whatever the screen size.
    gif[6] = char(width & 0xFF);
    gif[7] = char(width >> 8);
    gif[8] = char(height & 0xFF);
    gif[9] = char(height >> 8);
    return gif;
}

// Qt's own JPEG reader, which the program used before it read JPEG itself.
QImage QtJpeg(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // Naming the format keeps Qt from guessing it out of the contents.
    QImageReader reader(&buffer, "jpeg");
    // The conversion is needed because Qt returns grey JPEGs in a greyscale format, and two
    // QImages of such different formats do not compare equal. A failed read gives a null picture,
    // which stays null here for the caller to catch.
    return reader.read().convertToFormat(QImage::Format_RGB32);
}

// Every kind of JPEG decodes to the very pixels it did before.
TEST_F(PictureRead, JpegsDecodeAsBefore) {
    // Each case changes only what it names; the rest comes from JpegSpec's defaults, 64 x 48 at
    // quality 90 with halved chroma. The 37 x 23 case leaves partly filled blocks at the right and
    // bottom edges.
    const struct {
        const char* name;
        JpegSpec spec;
    } cases[] = {
        {"4:2:0", {}},
        {"4:4:4", {.fullChroma = true}},
        {"odd size", {.width = 37, .height = 23}},
        {"grey", {.color = JpegColor::Gray}},
        {"cmyk", {.color = JpegColor::Cmyk}},
        {"ycck", {.color = JpegColor::Ycck}},
        {"progressive", {.progressive = true}},
        {"arithmetic", {.arithmetic = true}},
    };
    for (const auto& c : cases) {
        const QByteArray jpeg = Jpeg(c.spec);
        // The expected pixels come from the same bytes, not from the picture that was encoded, so
        // JPEG's own loss does not enter the comparison and equality can be exact.
        const QImage expected = QtJpeg(jpeg);
        // Without this check a file that Qt cannot decode would show up as a fault of our reader.
        ASSERT_FALSE(expected.isNull()) << c.name;
        QImage got;
        const PictureLoad load = LoadPictureFile(Put("a.jpg", jpeg), got);
        ASSERT_EQ(load.status, BitmapStatus::Ok) << c.name << ": " << load.reason.toStdString();
        EXPECT_EQ(got.format(), QImage::Format_RGB32) << c.name;
        EXPECT_EQ(got, expected) << c.name;
    }
}

// A file that must be refused. The name is also used as its file name, so it cannot hold a slash.
// reasonHas need only occur somewhere in the message, which lets a case look for the size alone.
struct Refusal {
    const char* name;
    QByteArray bytes;
    const char* reasonHas;
};

// Writes each case to a file, loads it, and expects a read error with the right words. The load
// starts from a known picture, so the last check also shows that a refusal leaves the caller's
// image as it was.
void ExpectRefused(const PictureRead& test, const std::vector<Refusal>& cases) {
    const QImage before = Ramps(3, 3);
    for (const Refusal& c : cases) {
        // The copy shares its pixels with before until one of them is written to; a reader drawing
        // into image would detach it, so before stays a sound reference.
        QImage image = before;
        const PictureLoad load = LoadPictureFile(test.Put(c.name, c.bytes), image);
        EXPECT_EQ(load.status, BitmapStatus::ReadError) << c.name;
        EXPECT_TRUE(load.reason.contains(c.reasonHas))
            << c.name << ": " << load.reason.toStdString();
        EXPECT_EQ(image, before) << c.name;
    }
}

// A picture drawn by a JPEG file whose scan is damaged or missing is not that picture.
TEST_F(PictureRead, DamagedJpegsAreRefused) {
    const QByteArray jpeg = Jpeg({.width = 256, .height = 256});
    const qsizetype scan = FindMarker(jpeg, 0xDA);
    ASSERT_GT(scan, 0);
    // The end marker is put back after the cut, so the file looks complete and only the scan data
    // is short. That sets this case apart from the plain cut below, which is expected to be
    // reported as ending early.
    QByteArray halfScan = jpeg.left(scan + (jpeg.size() - scan) / 2) + "\xff\xd9";
    QByteArray twelveBit = jpeg;
    // After the frame marker come two bytes for the marker and two for the segment length, so the
    // sample precision is at offset 4.
    twelveBit[FindMarker(jpeg, 0xC0) + 4] = 12;
    QByteArray claimsHuge = Jpeg({.width = 8, .height = 8});
    const qsizetype frame = FindMarker(claimsHuge, 0xC0);
    // The frame holds the height at offsets 5 and 6 and the width at 7 and 8, high byte first.
    // 16000 is 0x3E80, so both become 0x3E, 0x80.
    claimsHuge[frame + 5] = claimsHuge[frame + 7] = char(16000 >> 8);
    claimsHuge[frame + 6] = claimsHuge[frame + 8] = char(16000 & 0xFF);
    // A thousand scans with no data, each a pass over the picture for libjpeg.
    const QByteArray progressive = Jpeg({.width = 256, .height = 256, .progressive = true});
    // The end marker is taken off here and added again after the loop, so that the extra scans lie
    // inside the picture. The message expected for them is the one about damage, not the one about
    // the number of scans.
    QByteArray emptyScans = progressive.chopped(2);
    for (int i = 0; i < 1000; ++i)
        emptyScans += QByteArray("\xff\xda\x00\x0c\x03\x01\x00\x02\x11\x03\x11\x00\x00\x00", 14);
    emptyScans += "\xff\xd9";
    // The many-scans case has 1 + 3 x 63 x 2 = 379 scans, all of them valid, so only their number
    // can be the reason to refuse it.
    ExpectRefused(*this, {
                             {"half scan", halfScan, "The file is damaged."},
                             {"empty scans", emptyScans, "The file is damaged."},
                             {"cut", jpeg.left(jpeg.size() * 2 / 3), "The file ends early."},
                             {"no end marker", jpeg.chopped(2), "The file ends early."},
                             {"12-bit", twelveBit, "12-bit JPEG pictures are not supported."},
                             {"many scans", Jpeg({.manyScans = true}), "more than 300 scans"},
                             {"claims 16000 x 16000", claimsHuge, "16000 x 16000"},
                         });
    // This keeps the case meaningful: fewer than 1000 bytes claim 256 million pixels.
    EXPECT_LT(claimsHuge.size(), 1000);
    // Padding before the end marker, which some writers leave, is no damage.
    QImage image;
    EXPECT_EQ(LoadPictureFile(Put("padded.jpg", jpeg.chopped(2) + QByteArray(3, '\0') + "\xff\xd9"),
                              image)
                  .status,
              BitmapStatus::Ok);
}

// The claimed-size rule for the kinds Qt and libtiff decode: no valid file that small can
// hold a picture that large, and none is decoded.
TEST_F(PictureRead, FilesFarTooSmallForTheirSizeAreRefused) {
    QByteArray png = PngWith(Ramps(4, 4), {});
    // The signature takes 8 bytes, the chunk's length and type 8 more, so the width is at 16 and
    // the height at 20.
    fixtures::PutBe32(png, 16, 16000);
    fixtures::PutBe32(png, 20, 16000);
    png.replace(29, 4, QByteArray(4, '\0'));  // the header's CRC, recomputed below
    // The header chunk is built again from its 13 data bytes to get a matching CRC; otherwise the
    // file could be refused for a bad checksum and not for its size. The rest of the file resumes
    // at 33, after 8 + 8 + 13 + 4 bytes.
    png = png.left(8) + PngChunk("IHDR", png.mid(16, 13)) + png.mid(33);
    // 43 bytes: a 16000 x 16000 screen and frame with one code of data.
    const unsigned char gifBytes[] = {
        'G', 'I',  'F',  '8',  '9',  'a', 0x80, 0x3E, 0x80, 0x3E, 0x80, 0,    0,    0, 0,
        0,   255,  255,  255,  ',',  0,   0,    0,    0,    0x80, 0x3E, 0x80, 0x3E, 0, 2,
        4,   0x84, 0x8F, 0xA9, 0xCB, 0,   ';',  0,    0,    0,    0,    0,    0};
    // Only the first 37 bytes are used, so the file ends with the ';' that closes a GIF, and the
    // zeros after it in the array are left out.
    const QByteArray gif(reinterpret_cast<const char*>(gifBytes), 37);
    // 36 bytes: a lossy WebP frame header claiming 16383 x 16383.
    QByteArray webp(
        "RIFF\x1c\0\0\0WEBPVP8 \x10\0\0\0\x10\x02\0\x9d\x01\x2a\xff\x3f\xff\x3f\0\0\0\0\0\0", 36);
    // The data is enough for eight RGB pixels, while the header claims 256 million.
    TiffSpec huge{.width = 16000, .height = 16000, .data = std::vector<std::uint16_t>(24, 7)};
    ExpectRefused(*this, {
                             {"png", png, "16000 x 16000"},
                             {"gif", gif, "16000 x 16000"},
                             {"webp", webp, "16383 x 16383"},
                             {"tiff", Tiff(huge), "16000 x 16000"},
                         });
}

// The caller's limit is checked from the header, for every kind.
TEST_F(PictureRead, ThePixelLimitIsHonoured) {
    const QImage picture = Ramps(100, 80);
    const QByteArray tiff = Encoded(picture, "TIFF");
    const struct {
        const char* name;
        QByteArray bytes;
    } kinds[] = {
        {"bmp", Encoded(picture, "BMP")},
        {"png", Encoded(picture, "PNG")},
        {"jpeg", Encoded(picture, "JPEG")},
        {"tiff", tiff},
        {"gif", Gif(100, 80)},
        {"webp", Encoded(picture, "WEBP", 100)},
    };
    for (const auto& k : kinds) {
        const QString path = Put(k.name, k.bytes);
        QImage image;
        PictureReadOptions options;
        // The limit is inclusive: 7999 must refuse this picture of 8000 pixels, and 8000 must
        // accept it.
        options.maxPixels = 100 * 80 - 1;
        const PictureLoad refused = LoadPictureFile(path, image, nullptr, options);
        EXPECT_EQ(refused.status, BitmapStatus::ReadError) << k.name;
        // The message has to give the picture's real size, so a refusal for some other reason does
        // not pass.
        EXPECT_TRUE(refused.reason.contains("100 x 80"))
            << k.name << ": " << refused.reason.toStdString();
        EXPECT_TRUE(image.isNull()) << k.name;
        options.maxPixels = 100 * 80;
        EXPECT_EQ(LoadPictureFile(path, image, nullptr, options).status, BitmapStatus::Ok)
            << k.name;
        // For the GIF this also shows that the size is the screen's, since its only frame is one
        // pixel.
        EXPECT_EQ(image.size(), picture.size()) << k.name;
    }
}

// Kinds that are recognised but not decoded say what they are.
TEST_F(PictureRead, UnsupportedKindsAreNamed) {
    // Builds the opening box of an HEIF-family file. Its length is fixed at 0x18, or 24 bytes:
    // length, type, main brand, version, mif1 and one more compatible brand, 4 bytes each. Both
    // arguments must therefore be four characters long. The literal is split before ftyp because
    // the f would otherwise be read as another digit of the \x18 escape.
    const auto ftyp = [](const char* brand, const char* compatible) {
        QByteArray box = QByteArray(
                             "\0\0\0\x18"
                             "ftyp",
                             8) +
                         brand + QByteArray("\0\0\0\0", 4) + "mif1" + compatible;
        // An empty mdat box follows: 8 bytes, which is just its own length and type.
        return box + QByteArray(
                         "\0\0\0\x08"
                         "mdat",
                         8);
    };
    // When the main brand is the general mif1, the compatible brands decide: with avif among them
    // the file is AVIF, and without it HEIC. JPEG XL is tried both as a bare stream and in its box
    // container.
    ExpectRefused(*this, {
                             {"heic", ftyp("heic", "heic"), "HEIC pictures are not supported."},
                             {"mif1", ftyp("mif1", "miaf"), "HEIC pictures are not supported."},
                             {"avif", ftyp("avif", "avif"), "AVIF pictures are not supported."},
                             {"avif2", ftyp("mif1", "avif"), "AVIF pictures are not supported."},
                             {"jxl", QByteArray("\xff\x0a\xfa\x7f\x01\x90\x08", 7),
                              "JPEG XL pictures are not supported."},
                             {"jxl box", QByteArray("\0\0\0\x0cJXL \r\n\x87\n\0\0\0\0", 16),
                              "JPEG XL pictures are not supported."},
                         });
}

// Cut files of every kind say so.
TEST_F(PictureRead, CutFilesEndEarly) {
    const QImage picture = Ramps(40, 30);
    const QByteArray png = Encoded(picture, "PNG"), webp = Encoded(picture, "WEBP", 90);
    const QByteArray tiff =
        Tiff({.width = 40, .height = 30, .data = std::vector<std::uint16_t>(40 * 30 * 3, 9)});
    // The 12 bytes taken from the second PNG are its whole closing chunk: length, type and CRC of
    // 4 bytes each, with no data. All its pixels are still there, yet the file must count as cut.
    ExpectRefused(*this, {
                             {"png", png.left(png.size() / 2), "The file ends early."},
                             {"png without end", png.chopped(12), "The file ends early."},
                             {"webp", webp.left(webp.size() / 2), "The file ends early."},
                             {"tiff", tiff.left(tiff.size() - 2000), "The file ends early."},
                         });
}

// Lets sample values be written as plain ints. The vector is built from the iterator pair, which
// converts each value to 16 bits, so values must lie within 0 to 65535.
std::vector<std::uint16_t> Samples(std::initializer_list<int> values) {
    return {values.begin(), values.end()};
}

// TIFF colour is read as stored, whatever the alpha; palettes narrow as channels do.
TEST_F(PictureRead, TiffKeepsStoredColour) {
    // Four RGBA pixels with alpha 0, 1, 255 and 128. Multiplying or dividing the colours by any
    // alpha but 255 would change them, so the first, second and last pixels show whether that
    // happens.
    const std::vector<std::uint16_t> rgba =
        Samples({10, 20, 30, 0, 200, 100, 50, 1, 255, 128, 64, 255, 77, 88, 99, 128});
    std::vector<std::uint16_t> wide;
    for (const std::uint16_t v : rgba) wide.push_back(static_cast<std::uint16_t>(v * 257 + 100));
    // The same colours without their alpha. qRgb sets alpha to 255, so the comparison below also
    // requires the loaded pixels to be opaque.
    const std::vector<QRgb> stored = {qRgb(10, 20, 30), qRgb(200, 100, 50), qRgb(255, 128, 64),
                                      qRgb(77, 88, 99)};
    // Scales 16 bits to 8 by rounding to the nearest level, the same as dividing by 257. The
    // sample 200 becomes 51500 in wide; 51500 / 257 is 200.39, giving 200, whereas its high byte
    // alone would give 201.
    const auto narrow = [](int v) { return static_cast<int>(std::floor(v * 255.0 / 65535 + 0.5)); };
    // 16-bit levels that 8-bit truncation would get wrong.
    const std::vector<std::uint16_t> levels = Samples({0x80FF, 0x7F80, 0xFFFF, 0x0180});
    // The 16-bit expectations are computed from wide itself. In the palette case pixel x has index
    // x, so its colour is entry x of the three maps: pixel 0 takes red 0x80FF, green 0x0180 and
    // blue 0, which narrow to 128, 1 and 0.
    const struct {
        const char* name;
        TiffSpec spec;
        std::vector<QRgb> expected;
    } cases[] = {
        {"unassociated",
         {.width = 4,
          .height = 1,
          .samples = 4,
          .extraSample = EXTRASAMPLE_UNASSALPHA,
          .data = rgba},
         stored},
        {"associated",
         {.width = 4,
          .height = 1,
          .samples = 4,
          .extraSample = EXTRASAMPLE_ASSOCALPHA,
          .data = rgba},
         stored},
        {"unassociated 16-bit",
         {.width = 4,
          .height = 1,
          .samples = 4,
          .bits = 16,
          .extraSample = EXTRASAMPLE_UNASSALPHA,
          .data = wide},
         {qRgb(narrow(wide[0]), narrow(wide[1]), narrow(wide[2])),
          qRgb(narrow(wide[4]), narrow(wide[5]), narrow(wide[6])),
          qRgb(narrow(wide[8]), narrow(wide[9]), narrow(wide[10])),
          qRgb(narrow(wide[12]), narrow(wide[13]), narrow(wide[14]))}},
        {"palette",
         {.width = 4,
          .height = 1,
          .samples = 1,
          .data = Samples({0, 1, 2, 3}),
          .red = {0x80FF, 0x7F80, 0xFFFF, 0x0180},
          .green = {0x0180, 0x80FF, 0x7F80, 0},
          .blue = {0, 0x0180, 0x80FF, 0x7F80}},
         {qRgb(narrow(levels[0]), narrow(levels[3]), 0),
          qRgb(narrow(levels[1]), narrow(levels[0]), narrow(levels[3])),
          qRgb(255, narrow(levels[1]), narrow(levels[0])),
          qRgb(narrow(levels[3]), 0, narrow(levels[1]))}},
    };
    for (const auto& c : cases) {
        TiffSpec spec = c.spec;
        // An 8-bit palette picture needs 256 entries in each colour map. The cases give only the
        // four they use, and resize fills the others with zeros.
        if (spec.samples == 1) {
            spec.bits = 8;
            spec.red.resize(256);
            spec.green.resize(256);
            spec.blue.resize(256);
        }
        QImage got;
        const PictureLoad load = LoadPictureFile(Put("a.tif", Tiff(spec)), got);
        ASSERT_EQ(load.status, BitmapStatus::Ok) << c.name << ": " << load.reason.toStdString();
        // This must stop the test on a mismatch, since the loop below reads four pixels from the
        // first row.
        ASSERT_EQ(got.size(), QSize(4, 1)) << c.name;
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(got.pixel(x, 0), c.expected[x]) << c.name << " at " << x;
    }
}

// One small picture is written three ways: marked as a DNG, with a colour filter array behind it,
// and plain. The plain one must load, so the two refusals can only come from what was added.
TEST_F(PictureRead, CameraRawTiffsAreRefusedByName) {
    const TiffSpec preview{.width = 4, .height = 2, .data = std::vector<std::uint16_t>(24, 100)};
    TiffSpec dng = preview, cfa = preview;
    dng.dngVersion = true;
    cfa.cfaSubImage = true;
    ExpectRefused(*this, {
                             {"dng", Tiff(dng), "Camera raw (DNG) pictures are not supported."},
                             {"cfa", Tiff(cfa), "Camera raw (DNG) pictures are not supported."},
                         });
    QImage image;
    EXPECT_EQ(LoadPictureFile(Put("plain.tif", Tiff(preview)), image).status, BitmapStatus::Ok);
}

// The orientation a camera records turns the picture upright, whatever the kind.
TEST_F(PictureRead, OrientationIsAppliedToEveryKind) {
    const QImage landscape = Ramps(40, 20);
    // Orientation 6 asks for a quarter turn clockwise, which is what rotate(90) does in Qt, where
    // y grows downwards. The 40 x 20 picture becomes 20 x 40.
    const QImage upright = landscape.transformed(QTransform().rotate(90));
    // A JPEG's pixels are its decoder's: the same file without the orientation, turned.
    QImage uprightJpeg;
    ASSERT_EQ(
        LoadPictureFile(Put("plain.jpg", Jpeg({.width = 40, .height = 20})), uprightJpeg).status,
        BitmapStatus::Ok);
    uprightJpeg = uprightJpeg.transformed(QTransform().rotate(90));
    QByteArray orientedTiff;
    {
        // The samples are the unturned landscape, three per pixel and row by row, 2400 in all.
        // Only the orientation tag says that the picture is to be turned.
        TiffSpec spec{.width = 40, .height = 20, .orientation = 6};
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x) {
                const QRgb p = landscape.pixel(x, y);
                spec.data.insert(spec.data.end(), {std::uint16_t(qRed(p)), std::uint16_t(qGreen(p)),
                                                   std::uint16_t(qBlue(p))});
            }
        orientedTiff = Tiff(spec);
    }
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"png", PngWith(landscape, PngChunk("eXIf", ExifWithOrientation(6)))},
        {"webp", WebpWith(landscape, ExifWithOrientation(6))},
        {"tiff", orientedTiff},
        {"jpeg", Jpeg({.width = 40, .height = 20, .exif = ExifWithOrientation(6)})},
    };
    for (const auto& c : cases) {
        QImage got;
        const PictureLoad load = LoadPictureFile(Put(c.name, c.bytes), got);
        ASSERT_EQ(load.status, BitmapStatus::Ok) << c.name << ": " << load.reason.toStdString();
        // A turn that was left out shows here as 40 x 20, and Differing needs equal sizes.
        ASSERT_EQ(got.size(), QSize(20, 40)) << c.name;
        // The std::string makes this a comparison of text; two const char pointers would be
        // compared by address.
        EXPECT_EQ(Differing(got, c.name == std::string("jpeg") ? uprightJpeg : upright), 0)
            << c.name;
    }
}

// What a picture carries is handed back as stored, and a JPEG's quality is found from
// its tables.
TEST_F(PictureRead, ExtrasAreKept) {
    // Orientation 1 leaves the pixels unturned. The extra word after the block is not part of any
    // EXIF entry, so the block comes back equal only if it is handed over byte for byte.
    const QByteArray exif = ExifWithOrientation(1) + "camera";
    const QByteArray xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'>copyright</x:xmpmeta>";
    const QByteArray icc = QColorSpace(QColorSpace::DisplayP3).iccProfile();
    // The fixture writes a profile only when one is set, so an empty one would let the checks
    // below pass with nothing tested.
    ASSERT_FALSE(icc.isEmpty());
    for (const int quality : {20, 50, 75, 90, 100}) {
        PictureExtras extras;
        QImage image;
        const QString path =
            Put("a.jpg", Jpeg({.quality = quality, .exif = exif, .xmp = xmp, .icc = icc}));
        ASSERT_EQ(LoadPictureFile(path, image, &extras, {}).status, BitmapStatus::Ok);
        EXPECT_EQ(extras.jpegQuality, quality);
        EXPECT_EQ(extras.exif, exif);
        EXPECT_EQ(extras.xmp, xmp);
        EXPECT_EQ(extras.icc, icc);
        EXPECT_EQ(image.colorSpace(), QColorSpace(QColorSpace::DisplayP3));
    }
    // One extras object serves the next three loads, so each of them must also clear what the one
    // before left behind.
    PictureExtras extras;
    QImage image;
    const QByteArray png = PngWith(Ramps(8, 8), PngChunk("eXIf", exif));
    ASSERT_EQ(LoadPictureFile(Put("a.png", png), image, &extras, {}).status, BitmapStatus::Ok);
    EXPECT_EQ(extras.exif, exif);
    // -1 means that no JPEG quality is known, as for a PNG.
    EXPECT_EQ(extras.jpegQuality, -1);
    ASSERT_EQ(
        LoadPictureFile(Put("a.webp", WebpWith(Ramps(8, 8), exif)), image, &extras, {}).status,
        BitmapStatus::Ok);
    EXPECT_EQ(extras.exif, exif);
    // extras still holds the WebP's EXIF block at this point. A JPEG without metadata has to empty
    // it and set its own quality, 90 by default.
    ASSERT_EQ(LoadPictureFile(Put("b.jpg", Jpeg({})), image, &extras, {}).status, BitmapStatus::Ok);
    EXPECT_TRUE(extras.exif.isEmpty() && extras.xmp.isEmpty() && extras.icc.isEmpty());
    EXPECT_EQ(extras.jpegQuality, 90);
}

// A pipe that sends a picture and then goes on is read no further than the picture needs.
TEST_F(PictureRead, PipesAreReadOnlyAsFarAsThePicture) {
    // When the reader closes the pipe, the next write raises SIGPIPE, which would end the whole
    // test program. Ignored, it makes the write fail instead, and that is how the writer learns to
    // stop.
    std::signal(SIGPIPE, SIG_IGN);
    const QImage picture = Ramps(64, 48);
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {{"jpeg", Jpeg({})},
                 {"png", Encoded(picture, "PNG")},
                 {"webp", Encoded(picture, "WEBP", 100)}};
    for (const auto& c : cases) {
        const QString fifo = Path(QString("pipe-") + c.name);
        // mkfifo fails if the name exists, hence a pipe name for each case.
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // 32 MiB, far above the bound checked at the end, yet finite: a reader that took
        // everything would fail the test and not run forever.
        constexpr qint64 Trailing = qint64{32} << 20;
        std::atomic<qint64> sent{0};
        // The writer needs its own thread because opening a pipe for writing waits until someone
        // opens it for reading, which LoadPictureFile does below.
        std::thread writer([&] {
            QFile pipe(fifo);
            if (!pipe.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return;
            qint64 n = pipe.write(c.bytes);
            // A failed write returns -1, which must not be taken off the total.
            sent += std::max<qint64>(n, 0);
            const QByteArray more(1 << 16, 'x');
            for (qint64 done = 0; n >= 0 && done < Trailing; done += more.size()) {
                n = pipe.write(more);
                sent += std::max<qint64>(n, 0);
            }
        });
        QImage got;
        const PictureLoad load = LoadPictureFile(fifo, got);
        // Joined before any ASSERT, which may leave the function: destroying a thread that is
        // still joinable ends the program. After the join, sent is also final.
        writer.join();
        ASSERT_EQ(load.status, BitmapStatus::Ok) << c.name << ": " << load.reason.toStdString();
        EXPECT_EQ(got.size(), picture.size()) << c.name;
        // What the pipe holds beyond what was read is at most its buffer and our last step.
        EXPECT_LT(sent.load(), c.bytes.size() + (qint64{2} << 20)) << c.name;
    }
}

// Which image plugins a run loads, by the kind it reads: none for the kinds read by our own
// decoder or by libjpeg, libtiff and the PNG reader built into Qt; exactly the one needed
// for the others. Each run is a fresh process, so nothing loaded before counts.
TEST_F(PictureRead, ARunLoadsOnlyThePluginItNeeds) {
    const QImage picture = Ramps(16, 8);
    // plugins is the exact output expected from the probe, one name to a line, so an extra one
    // fails as well as a missing one. For the TIFF the name is that of libtiff itself, which is a
    // library and not a Qt plugin.
    const struct {
        const char* name;
        QByteArray bytes;
        QString plugins;
    } cases[] = {
        {"a.bmp", Encoded(picture, "BMP"), ""},
        {"a.png", Encoded(picture, "PNG"), ""},
        {"a.jpg", Jpeg({}), ""},
        {"a.tif", Tiff({.data = std::vector<std::uint16_t>(24, 50)}), "libtiff\n"},
        {"a.gif", Gif(16, 8), "libqgif.so\n"},
        {"a.webp", Encoded(picture, "WEBP", 100), "libqwebp.so\n"},
    };
    for (const auto& c : cases) {
        QProcess probe;
        probe.start(PLUGINS_PROBE_BIN, {Put(c.name, c.bytes)});
        // A probe that does not start or hangs fails here, within 30 seconds.
        ASSERT_TRUE(probe.waitForFinished(30000)) << c.name;
        EXPECT_EQ(probe.exitCode(), 0)
            << c.name << ": " << probe.readAllStandardError().toStdString();
        EXPECT_EQ(QString::fromLocal8Bit(probe.readAllStandardOutput()), c.plugins) << c.name;
    }
}

}  // namespace
