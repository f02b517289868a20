/*
 * Encodes small generated pictures, stores them in a temporary directory and checks what the
 * loader makes of them: status, reason, size and pixels. Lossless paths are compared exactly on a
 * busy pattern, lossy ones on smooth ramps within a tolerance, using the worst channel difference.
 * Inputs that an encoder would not produce, such as a PNG claiming a huge size or a JPEG with a
 * chosen orientation, are put together from bytes. The tests share only these helpers and the
 * fixture, so they can run in any order.
 */
#include "picture_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <cmath>
#include <csignal>
#include <thread>

#include "bmp_builder.h"
#include "picture_fixtures.h"

namespace {

// A picture with every channel busy, so that a format that moved or dropped anything shows it.
QImage Pattern(int width, int height) {
    // The multipliers make neighbouring pixels jump and set the channels apart: (1, 2) gives red
    // 39, green 25 and blue 3, so swapped channels or shifted rows do not compare equal.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y,
                           qRgb((x * 37 + y) & 0xFF, (y * 11 + x * 3) & 0xFF, (x ^ y) & 0xFF));
    return image;
}

// Smooth ramps, which lossy formats keep to within a few levels.
QImage Ramps(int width, int height) {
    // Integer division keeps the ramps just short of 255: at width 64 the last column is 63 * 255
    // / 64 = 251. Red depends only on x and green only on y, so a turned picture is easy to tell
    // apart.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, 128));
    return image;
}

// Returns the worst error of one channel at one pixel, 0 when the colours match; alpha is ignored.
// Both pictures are read at the coordinates of a, so callers check that the sizes agree first.
int LargestDifference(const QImage& a, const QImage& b) {
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q))});
        }
    return most;
}

// One red pixel, from a two-colour table.
QByteArray RedGif() {
    // The length comes from sizeof because the data holds zero bytes, which would end a plain C
    // string early.
    const unsigned char bytes[] = {'G', 'I',  'F', '8', '9', 'a', 1, 0,   1, 0, 0x80, 0,
                                   0,   0xFF, 0,   0,   0,   0,   0, ',', 0, 0, 0,    0,
                                   1,   0,    1,   0,   0,   2,   2, 'D', 1, 0, ';'};
    return QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

class PictureFile : public testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so each gets its own empty directory, removed
    // with its contents afterwards. File names can therefore repeat between tests.
    QTemporaryDir dir;
    QString Path(const QString& name) const { return dir.filePath(name); }
};

// Every format the command line promises is written and read back by content, whatever
// the name says; the lossless ones give back every pixel.
TEST_F(PictureFile, EveryPromisedFormatRoundTrips) {
    const QImage sharp = Pattern(37, 23), smooth = Ramps(64, 48);
    const struct {
        PictureFormat format;
        const char* name;
        int quality;
        // Largest channel error allowed. Zero also selects the sharp pattern below, so a new lossy
        // row needs a nonzero value. WebP is listed twice: exact at quality 100, within 12 at
        // quality 90.
        int tolerance;
    } formats[] = {
        {PictureFormat::Bmp, "a.bmp", -1, 0},   {PictureFormat::Png, "a.png", -1, 0},
        {PictureFormat::Tiff, "a.tif", -1, 0},  {PictureFormat::Webp, "a.webp", 100, 0},
        {PictureFormat::Jpeg, "a.jpg", 95, 12}, {PictureFormat::Webp, "b.webp", 90, 12},
    };
    for (const auto& f : formats) {
        const QImage& picture = f.tolerance ? smooth : sharp;
        // Qt reads and writes TIFF and WebP through separate plugins. Asking first turns a missing
        // plugin into a clear message instead of a failed save.
        ASSERT_TRUE(CanWritePicture(f.format))
            << f.name << ": is the image formats plugin installed?";
        QString reason;
        ASSERT_TRUE(SavePicture(Path(f.name), picture, f.format, f.quality, &reason))
            << f.name << ": " << reason.toStdString();
        // Renamed to something that says nothing about its kind.
        const QString hidden = Path(QString(f.name) + ".picture");
        ASSERT_TRUE(QFile::rename(Path(f.name), hidden));
        QImage got;
        ASSERT_EQ(LoadPictureFile(hidden, got).status, BitmapStatus::Ok) << f.name;
        EXPECT_EQ(got.format(), QImage::Format_RGB32) << f.name;
        // Must stop the test on a mismatch, because the comparison that follows reads both
        // pictures at the same coordinates.
        ASSERT_EQ(got.size(), picture.size()) << f.name;
        EXPECT_LE(LargestDifference(got, picture), f.tolerance) << f.name;
    }
    // GIF is only read.
    const QByteArray gif = RedGif();
    ASSERT_TRUE(bmp::Write(Path("red.gif"), gif));
    QImage red;
    ASSERT_EQ(LoadPictureFile(Path("red.gif"), red).status, BitmapStatus::Ok);
    ASSERT_EQ(red.size(), QSize(1, 1));
    EXPECT_EQ(red.pixel(0, 0), qRgb(255, 0, 0));
}

// The table fixes the rules for names: case does not matter, only the last suffix counts, a dot in
// a directory name is no suffix, and neither is the leading dot of a name like ".png".
TEST_F(PictureFile, ExtensionsPickTheWrittenFormat) {
    const struct {
        const char* name;
        bool known;
        PictureFormat format;
    } cases[] = {
        {"out.png", true, PictureFormat::Png},   {"OUT.JPG", true, PictureFormat::Jpeg},
        {"a.b.jpeg", true, PictureFormat::Jpeg}, {"x.TiF", true, PictureFormat::Tiff},
        {"x.tiff", true, PictureFormat::Tiff},   {"x.webp", true, PictureFormat::Webp},
        {"x.bmp", true, PictureFormat::Bmp},     {"x.gif", false, PictureFormat::Bmp},
        {"x", false, PictureFormat::Bmp},        {"dir.png/x", false, PictureFormat::Bmp},
        {".png", false, PictureFormat::Bmp},     {"x.png.out", false, PictureFormat::Bmp},
    };
    for (const auto& c : cases) {
        // Starts as Bmp, the format listed for the refused names, so a refusal that stored some
        // other format would be caught.
        PictureFormat got = PictureFormat::Bmp;
        EXPECT_EQ(FormatOfName(c.name, got), c.known) << c.name;
        EXPECT_EQ(got, c.format) << c.name;
    }
}

// An EXIF block whose only entry is the orientation tag.
QByteArray ExifOrientation(int value) {
    // The lengths are spelled out because the literals contain zero bytes. The value fills the low
    // byte of a big-endian 16-bit field, so it must fit in one byte.
    const QByteArray payload = QByteArray("Exif\0\0MM\0*\0\0\0\x08\0\x01", 16) +
                               QByteArray("\x01\x12\0\x03\0\0\0\x01\0", 9) + char(value) +
                               QByteArray(6, '\0');
    // A JPEG segment length counts its own two bytes but not the marker: 16 + 9 + 1 + 6 = 32 bytes
    // of payload give 34, stored as 0x00 0x22.
    const int length = payload.size() + 2;
    return QByteArray("\xff\xe1", 2) + char(length >> 8) + char(length & 0xFF) + payload;
}

// A camera stores a portrait as a landscape plus the turn that shows it upright:
// orientation 6 is a quarter turn clockwise.
TEST_F(PictureFile, ExifOrientationIsApplied) {
    const QImage landscape = Ramps(40, 20);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(landscape.save(&buffer, "JPEG", 100));
    // The first two bytes are the start-of-image marker, which has to stay in front; the EXIF
    // segment goes right behind it.
    ASSERT_TRUE(bmp::Write(Path("turned.jpg"), jpeg.left(2) + ExifOrientation(6) + jpeg.mid(2)));
    QImage got;
    ASSERT_EQ(LoadPictureFile(Path("turned.jpg"), got).status, BitmapStatus::Ok);
    ASSERT_EQ(got.size(), QSize(20, 40));
    EXPECT_LE(LargestDifference(got, landscape.transformed(QTransform().rotate(90))), 12);
    // The opposite turn has the same 20 x 40 size, so only the pixels can show that the picture
    // was turned the right way.
    EXPECT_GT(LargestDifference(got, landscape.transformed(QTransform().rotate(-90))), 100);
}

// Alpha is dropped, not blended; every 16-bit level narrows to round(v·255/65535).
TEST_F(PictureFile, AlphaIsDroppedAndSixteenBitChannelsNarrow) {
    // ARGB32 is not premultiplied, so the colour survives even under alpha 0. Blending the second
    // pixel onto black would give about (100, 50, 25) instead of its stored colour.
    QImage clear(2, 1, QImage::Format_ARGB32);
    clear.setPixel(0, 0, qRgba(10, 20, 30, 0));
    clear.setPixel(1, 0, qRgba(200, 100, 50, 128));
    ASSERT_TRUE(clear.save(Path("alpha.png")));
    QImage got;
    ASSERT_EQ(LoadPictureFile(Path("alpha.png"), got).status, BitmapStatus::Ok);
    EXPECT_EQ(got.pixel(0, 0), qRgb(10, 20, 30));
    EXPECT_EQ(got.pixel(1, 0), qRgb(200, 100, 50));

    // 256 x 256 pixels hold each 16-bit level once per channel: red counts up, green counts down,
    // and the XOR merely reorders the levels for blue.
    QImage deep(256, 256, QImage::Format_RGBX64);
    for (int v = 0; v < 65536; ++v)
        deep.setPixelColor(v % 256, v / 256, QColor::fromRgba64(v, 65535 - v, v ^ 0x5555));
    ASSERT_TRUE(deep.save(Path("deep.png")));
    ASSERT_EQ(LoadPictureFile(Path("deep.png"), got).status, BitmapStatus::Ok);
    // Rounds to nearest, which differs from dropping the low byte: 128 gives 0.498 and so 0, while
    // 129 gives 0.502 and so 1, where 129 >> 8 would be 0.
    const auto narrow = [](int v) { return static_cast<int>(std::floor(v * 255.0 / 65535 + 0.5)); };
    // Counts the bad pixels so that a failure prints one number instead of thousands of lines.
    int wrong = 0;
    for (int v = 0; v < 65536; ++v) {
        const QRgb p = got.pixel(v % 256, v / 256);
        wrong += qRed(p) != narrow(v) || qGreen(p) != narrow(65535 - v) ||
                 qBlue(p) != narrow(v ^ 0x5555);
    }
    EXPECT_EQ(wrong, 0);
}

using fixtures::Crc32;

// Highest byte first, as PNG stores its numbers: 70000 becomes 00 01 11 70.
QByteArray BigEndian(std::uint32_t v) {
    const char bytes[] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(bytes, 4);
}

// The start of a PNG file that claims the given size.
QByteArray PngClaiming(std::uint32_t width, std::uint32_t height) {
    // The chunk checksum covers the type and the data but not the length, so the type is part of
    // body. The 13 written as length is the data alone: 4 + 4 + 5.
    const QByteArray body =
        "IHDR" + BigEndian(width) + BigEndian(height) + QByteArray("\x08\x02\x00\x00\x00", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + BigEndian(13) + body + BigEndian(Crc32(body)) +
           BigEndian(0) + "IDAT" + BigEndian(Crc32("IDAT"));
}

TEST_F(PictureFile, RefusalsLeaveThePictureAlone) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(Pattern(30, 30).save(&buffer, "PNG"));
    ASSERT_TRUE(bmp::Write(Path("cut.png"), png.left(png.size() / 2)));
    // A cut file is refused as such, whatever its kind.
    QByteArray jpeg;
    QBuffer jpegBuffer(&jpeg);
    jpegBuffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(Ramps(64, 64).save(&jpegBuffer, "JPEG", 90));
    ASSERT_TRUE(bmp::Write(Path("cut.jpg"), jpeg.left(jpeg.size() * 2 / 3)));
    // Only the closing ';' is missing here, and even that must be reported as an early end.
    ASSERT_TRUE(bmp::Write(Path("cut.gif"), RedGif().chopped(1)));
    ASSERT_TRUE(bmp::Write(Path("text.txt"), "plain words, no picture"));
    ASSERT_TRUE(bmp::Write(Path("huge.png"), PngClaiming(70000, 70000)));
    ASSERT_TRUE(bmp::Write(Path("empty"), ""));
    // Kinds Qt could read but that are not promised never reach its readers.
    for (const char* other : {"ppm", "ico", "xpm"})
        ASSERT_TRUE(Pattern(4, 4).save(Path(QString("other.") + other), other)) << other;

    // No input picture is 3 x 3, so a loader that stored anything of theirs would fail the
    // comparison.
    const QImage before = Pattern(3, 3);
    const struct {
        const char* name;
        // Invalid stands for content that is not an accepted kind; ReadError for a file that
        // cannot be opened, or whose kind is accepted but whose picture cannot be read.
        BitmapStatus status;
        const char* reasonHas;
    } cases[] = {
        {"cut.png", BitmapStatus::ReadError, "The file ends early."},
        {"cut.jpg", BitmapStatus::ReadError, "The file ends early."},
        {"cut.gif", BitmapStatus::ReadError, "The file ends early."},
        {"text.txt", BitmapStatus::Invalid, ""},
        {"empty", BitmapStatus::Invalid, ""},
        {"huge.png", BitmapStatus::ReadError, "70000 x 70000"},
        {"missing.png", BitmapStatus::ReadError, "No such file"},
        {"other.ppm", BitmapStatus::Invalid, ""},
        {"other.ico", BitmapStatus::Invalid, ""},
        {"other.xpm", BitmapStatus::Invalid, ""},
    };
    for (const auto& c : cases) {
        QImage image = before;
        const PictureLoad load = LoadPictureFile(Path(c.name), image);
        EXPECT_EQ(load.status, c.status) << c.name;
        EXPECT_TRUE(load.reason.contains(c.reasonHas))
            << c.name << ": " << load.reason.toStdString();
        EXPECT_EQ(image, before) << c.name;
    }
    // The bitmap-only loader takes no other kind.
    QImage image;
    ASSERT_TRUE(Pattern(5, 5).save(Path("small.png")));
    EXPECT_EQ(LoadBitmapFile(Path("small.png"), image).status, BitmapStatus::Invalid);
    // The same file loads here, which shows that the refusal above was about its kind and not its
    // content.
    EXPECT_EQ(LoadPictureFile(Path("small.png"), image).status, BitmapStatus::Ok);
}

// A picture from a pipe cannot be read twice: what the pipe sent is decoded.
TEST_F(PictureFile, PicturesArriveThroughPipes) {
    const QImage picture = Pattern(64, 48);
    ASSERT_TRUE(picture.save(Path("p.png")));
    const QByteArray bytes = bmp::Read(Path("p.png"));
    const QString fifo = Path("pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // If the loader closes the pipe early, the write should fail in the writer thread rather than
    // end the whole test program. The setting is process-wide and stays in force after this test.
    std::signal(SIGPIPE, SIG_IGN);
    // Opening a pipe for writing blocks until a reader opens it, so writing needs a thread of its
    // own beside the loader.
    std::thread writer([&] {
        QFile pipe(fifo);
        if (pipe.open(QIODevice::WriteOnly)) pipe.write(bytes);
    });
    QImage got;
    const PictureLoad load = LoadPictureFile(fifo, got);
    // Join before the assertion: a failed ASSERT returns at once, and destroying a thread that is
    // still joinable terminates the program.
    writer.join();
    ASSERT_EQ(load.status, BitmapStatus::Ok) << load.reason.toStdString();
    EXPECT_EQ(got, picture);
}

}  // namespace
