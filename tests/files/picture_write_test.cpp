/*
 * Saves computed pictures with SavePicture and checks the files by means other than the writers:
 * exiftool for metadata, the raw marker segments for JPEG settings, and Qt's own output for
 * bitmaps. CameraExtras supplies metadata with a sideways orientation, which must come out upright
 * or, when stripped, not at all. The full-disk test redirects standard error around a save that
 * must fail, and restores it before checking the outcome. The last tests cover the choice of
 * format by file name and, in a child process, the plugins loaded along the way.
 */
#include <gtest/gtest.h>
#include <link.h>
#include <unistd.h>

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exiv2/exiv2.hpp>

#include "full_disk.h"
#include "output_file.h"
#include "picture_file.h"
#include "picture_writers.h"

namespace {

// Red grows to the right and green downwards, while blue follows x * y and wraps at 256, which
// gives detail that does not compress away. The values depend only on position and size, so every
// call with the same size gives the same picture.
QImage Photo(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, (x * y) & 0xFF));
    return image;
}

// What a camera puts in a photograph: its make and model, the date, the copyright, where
// it was taken, and that it was held on its side.
PictureExtras CameraExtras() {
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Lintrope Optics";
    exif["Exif.Image.Model"] = "Field 7";
    exif["Exif.Photo.DateTimeOriginal"] = "2021:06:01 12:34:56";
    exif["Exif.Image.Copyright"] = "Jo Example";
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    Exiv2::URationalValue latitude;
    // Degrees, minutes and seconds as fractions: 48 + 51/60 + 30/3600 = 48.858333, the number
    // expected back from exiftool.
    latitude.read("48/1 51/1 30/1");
    exif["Exif.GPSInfo.GPSLatitude"] = latitude;
    // The cast selects a 16-bit unsigned value, the type EXIF gives this tag. The XMP packet below
    // repeats the orientation, so a writer that corrects only one of the two is caught.
    exif["Exif.Image.Orientation"] = uint16_t(6);
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
    Exiv2::XmpData xmp;
    xmp["Xmp.dc.creator"] = "Jo Example";
    xmp["Xmp.tiff.Orientation"] = "6";
    std::string packet;
    Exiv2::XmpParser::encode(packet, xmp);
    PictureExtras extras;
    // The size is passed because the block contains zero bytes, and the bytes are copied, so blob
    // may go away.
    extras.exif = QByteArray(reinterpret_cast<const char*>(blob.data()), qsizetype(blob.size()));
    extras.xmp = QByteArray::fromStdString(packet);
    extras.icc = QColorSpace(QColorSpace::DisplayP3).iccProfile();
    return extras;
}

// The tags exiftool finds in each file, by group and name ("IFD0:Make"): one run for all.
QList<QJsonObject> Tags(const QStringList& paths) {
    QProcess exiftool;
    // -j asks for JSON, -n for plain numbers (an orientation of 1, a latitude in degrees) and -G1
    // for the group before each name. The results come in the order of the paths, which the caller
    // relies on to pair them.
    exiftool.start("exiftool", QStringList{"-j", "-n", "-G1"} + paths);
    exiftool.waitForFinished(120000);
    QList<QJsonObject> tags;
    // If exiftool fails there is nothing to parse and the list stays empty; the caller catches
    // that by comparing the sizes.
    for (const QJsonValue file : QJsonDocument::fromJson(exiftool.readAllStandardOutput()).array())
        tags.append(file.toObject());
    return tags;
}

// Finds a tag in whichever group holds it. The colon in the comparison keeps Make from matching a
// longer name that merely ends in it. A missing tag gives Undefined, which differs from one that
// is present but empty.
QJsonValue Tag(const QJsonObject& tags, const QString& name) {
    for (auto it = tags.begin(); it != tags.end(); ++it)
        if (it.key().endsWith(":" + name)) return it.value();
    return QJsonValue(QJsonValue::Undefined);
}

class PictureWrite : public testing::Test {
protected:
    QTemporaryDir dir;
    QString Path(const QString& name) const { return dir.filePath(name); }
};

// The camera's metadata reaches every format that can hold it, with the orientation
// upright; with strip, none of it does.
TEST_F(PictureWrite, MetadataIsCarriedUprightOrStripped) {
    if (QStandardPaths::findExecutable("exiftool").isEmpty()) GTEST_SKIP() << "no exiftool";
    const PictureExtras extras = CameraExtras();
    const QImage photo = Photo(48, 32);
    const struct {
        const char* name;
        PictureFormat format;
    } formats[] = {{"p.jpg", PictureFormat::Jpeg},
                   {"p.png", PictureFormat::Png},
                   {"p.tif", PictureFormat::Tiff},
                   {"p.webp", PictureFormat::Webp}};
    QStringList paths;
    // Every format is saved with and without strip, eight files in all. The prefix in the name is
    // how the second half tells the two sorts apart.
    for (const auto& f : formats)
        for (const bool strip : {false, true}) {
            const QString path = Path((strip ? "stripped-" : "") + QString(f.name));
            PictureWriteOptions options;
            options.extras = &extras;
            options.strip = strip;
            QString reason;
            ASSERT_TRUE(SavePicture(path, photo, f.format, options, &reason))
                << path.toStdString() << ": " << reason.toStdString();
            QImage back;
            ASSERT_EQ(LoadPictureFile(path, back).status, BitmapStatus::Ok) << path.toStdString();
            // Loading applies the orientation, so if the camera's 6 had been kept, this 48 x 32
            // picture would come back as 32 x 48.
            EXPECT_EQ(back.size(), photo.size());
            paths.append(path);
        }
    const QList<QJsonObject> all = Tags(paths);
    ASSERT_EQ(all.size(), paths.size());
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QJsonObject& tags = all[i];
        const bool strip = paths[i].contains("stripped");
        SCOPED_TRACE(paths[i].toStdString());
        // A TIFF says how its rows run whatever else it carries: upright, here too.
        int orientations = 0;
        // Looks at every group, since EXIF and XMP each have an orientation. The value is checked
        // for stripped files too, but the count only for the others.
        for (auto it = tags.begin(); it != tags.end(); ++it)
            if (it.key().endsWith(":Orientation")) {
                ++orientations;
                EXPECT_EQ(it.value().toInt(), 1) << it.key().toStdString();
            }
        if (paths[i].endsWith(".tif")) {
            EXPECT_EQ(Tag(tags, "Compression").toInt(), 8) << "Deflate";
            EXPECT_EQ(Tag(tags, "Predictor").toInt(), 2) << "horizontal";
        }
        if (strip) {
            for (const char* name :
                 {"Make", "Copyright", "Creator", "GPSLatitude", "ProfileDescription"})
                EXPECT_TRUE(Tag(tags, name).isUndefined()) << name;
            continue;
        }
        EXPECT_EQ(orientations, 2) << "in EXIF and in XMP";
        EXPECT_EQ(Tag(tags, "Make").toString(), "Lintrope Optics");
        EXPECT_EQ(Tag(tags, "Model").toString(), "Field 7");
        EXPECT_EQ(Tag(tags, "DateTimeOriginal").toString(), "2021:06:01 12:34:56");
        EXPECT_EQ(Tag(tags, "Copyright").toString(), "Jo Example");
        EXPECT_NEAR(Tag(tags, "GPSLatitude").toDouble(), 48.858333, 1e-5);
        EXPECT_EQ(Tag(tags, "Creator").toString(), "Jo Example");
        EXPECT_FALSE(Tag(tags, "ProfileDescription").isUndefined()) << "the ICC profile";
    }
}

// The start of each marker segment of a JPEG with the given code.
QByteArray Segment(const QByteArray& jpeg, unsigned char code) {
    // Starts after the two-byte start marker and returns the contents of the first segment with
    // this code. A length counts its own two bytes, so the contents are length - 2 bytes from i +
    // 4, and the next marker is at i + 2 + length. Anything but 0xFF where a marker should be,
    // such as scan data, ends the search with an empty result.
    for (qsizetype i = 2; i + 4 <= jpeg.size();) {
        if (uchar(jpeg[i]) != 0xFF) return {};
        const int length = uchar(jpeg[i + 2]) << 8 | uchar(jpeg[i + 3]);
        if (uchar(jpeg[i + 1]) == code) return jpeg.mid(i + 4, length - 2);
        i += 2 + length;
    }
    return {};
}

// The luminance table libjpeg makes for a quality, summed (the sum does not depend on
// the order the file stores it in).
int LuminanceTableSum(int quality) {
    static const int base[64] = {16,  11,  10,  16,  24, 40, 51,  61,  12,  12,  14,  19,  26,
                                 58,  60,  55,  14,  13, 16, 24,  40,  57,  69,  56,  14,  17,
                                 22,  29,  51,  87,  80, 62, 18,  22,  37,  56,  68,  109, 103,
                                 77,  24,  35,  55,  64, 81, 104, 113, 92,  49,  64,  78,  87,
                                 103, 121, 120, 101, 72, 92, 95,  98,  112, 100, 103, 99};
    // The quality must be at least 1. At 90 the scale is 20, so the entry 16 becomes (16 * 20 +
    // 50) / 100 = 3; at 40 it is 125, giving 20. At 100 the scale is 0 and the clamp raises every
    // entry to 1, for a sum of 64.
    const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
    int sum = 0;
    for (int v : base) sum += std::clamp((v * scale + 50) / 100, 1, 255);
    return sum;
}

// JPEG quality and chroma sampling are those asked for; the default quality is 90, or
// the input's when that is higher.
TEST_F(PictureWrite, JpegQualityAndChromaAreAsAsked) {
    PictureExtras saved95, saved70;
    saved95.jpegQuality = 95;
    saved70.jpegQuality = 70;
    // A quality of -1 asks for the default. The cases show a saved 95 raising it, a saved 70
    // leaving it at 90, and an explicit 40 winning over a saved 95. factor is the luma sampling
    // expected in both directions.
    const struct {
        int quality;
        const PictureExtras* extras;
        ChromaSampling chroma;
        int expectedQuality, factor;
    } cases[] = {
        {-1, nullptr, ChromaSampling::Half420, 90, 2},
        {-1, &saved95, ChromaSampling::Full444, 95, 1},
        {-1, &saved70, ChromaSampling::Full444, 90, 1},
        {40, &saved95, ChromaSampling::Half420, 40, 2},
        {100, nullptr, ChromaSampling::Full444, 100, 1},
    };
    const QImage photo = Photo(40, 24);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "quality " << c.quality << ", expected " << c.expectedQuality);
        PictureWriteOptions options;
        options.quality = c.quality;
        options.extras = c.extras;
        options.chroma = c.chroma;
        QString reason;
        ASSERT_TRUE(SavePicture(Path("q.jpg"), photo, PictureFormat::Jpeg, options, &reason))
            << reason.toStdString();
        QFile file(Path("q.jpg"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray jpeg = file.readAll();
        const QByteArray table = Segment(jpeg, 0xDB);
        // One byte for precision and table number, then 64 entries. The segment may be longer, as
        // it can hold further tables.
        ASSERT_GE(table.size(), 65);
        EXPECT_EQ(uchar(table[0]), 0) << "8-bit table 0 first";
        int sum = 0;
        for (int i = 1; i <= 64; ++i) sum += uchar(table[i]);
        EXPECT_EQ(sum, LuminanceTableSum(c.expectedQuality));
        const QByteArray frame = Segment(jpeg, 0xC0);
        // Six bytes of precision, height, width and component count, then three for each
        // component: its id, sampling and table. The sampling bytes are therefore at 7, 10 and 13.
        // Horizontal and vertical factors share a byte, so 4:2:0 gives 0x22 for luma and 0x11 for
        // the others.
        ASSERT_GE(frame.size(), 15);
        EXPECT_EQ(uchar(frame[5]), 3) << "components";
        EXPECT_EQ(uchar(frame[7]), c.factor << 4 | c.factor) << "luma sampling";
        EXPECT_EQ(uchar(frame[10]), 0x11);
        EXPECT_EQ(uchar(frame[13]), 0x11);
    }
}

// Standard error, while it is kept in a file.
class StderrKept {
public:
    // The descriptor itself is redirected, so text written by C libraries is caught as well. The
    // flush sends earlier buffered text to the real standard error before the switch.
    StderrKept() : file_(std::tmpfile()), saved_(::dup(STDERR_FILENO)) {
        std::fflush(stderr);
        ::dup2(::fileno(file_), STDERR_FILENO);
    }
    ~StderrKept() { Restore(); }
    QByteArray Text() {
        // Restoring first flushes the last text into the file, and lets failures reported after
        // this call be seen. The rewind is needed because the redirected descriptor shares its
        // position with file_.
        Restore();
        std::rewind(file_);
        QByteArray text;
        char chunk[512];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file_)) > 0;)
            text.append(chunk, qsizetype(n));
        return text;
    }

private:
    void Restore() {
        // Runs once: after Text has restored the stream, the destructor finds -1 and does nothing.
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }
    std::FILE* file_;
    int saved_;
};

// A disk that fills up while a picture is written gives the system's reason whatever the
// format, leaves the old file whole, and prints nothing of its own.
TEST_F(PictureWrite, AFullDiskGivesTheSystemsReasonInEveryFormat) {
    // The system's text for EFBIG, the error of a file that passes its size limit, must reach the
    // caller unchanged.
    const QString tooLarge = QString::fromLocal8Bit(std::strerror(EFBIG));
    const QImage photo = Photo(600, 400);
    const PictureExtras extras = CameraExtras();
    for (const auto& [name, format] :
         {std::pair{"f.tif", PictureFormat::Tiff}, std::pair{"f.jpg", PictureFormat::Jpeg},
          std::pair{"f.png", PictureFormat::Png}, std::pair{"f.bmp", PictureFormat::Bmp}}) {
        SCOPED_TRACE(name);
        QFile old(Path(name));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        PictureWriteOptions options;
        options.extras = &extras;
        QString reason;
        StderrKept kept;
        {
            FullDisk full(2000);
            EXPECT_FALSE(SavePicture(Path(name), photo, format, options, &reason));
        }
        // This call also gives standard error back, so it comes before the other checks.
        EXPECT_EQ(kept.Text(), QByteArray());
        EXPECT_EQ(reason, tooLarge);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), "old");
    }
}

// Our bitmap writer gives the bytes Qt's gave, for every row padding and resolution.
TEST_F(PictureWrite, BitmapsAreByteForByteAsBefore) {
    // Rows of three bytes per pixel are padded to a multiple of four. Widths 1 to 4 need 1, 2, 3
    // and 0 bytes of padding, and 37 gives 111 bytes and 1 of padding.
    for (const int width : {1, 2, 3, 4, 5, 37}) {
        for (const int dpm : {0, 3780}) {
            SCOPED_TRACE(testing::Message() << width << " wide, " << dpm << " dots per metre");
            QImage picture = Photo(width, 7);
            if (dpm) {
                picture.setDotsPerMeterX(dpm);
                // One more than the horizontal value, so that swapping the two would show.
                picture.setDotsPerMeterY(dpm + 1);
            }
            QByteArray qt;
            QBuffer buffer(&qt);
            buffer.open(QIODevice::WriteOnly);
            ASSERT_TRUE(QImageWriter(&buffer, "bmp").write(picture));
            ASSERT_TRUE(SavePicture(Path("b.bmp"), picture, PictureFormat::Bmp, -1));
            QFile file(Path("b.bmp"));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            // As hex text, a difference can be read in the failure message.
            EXPECT_EQ(file.readAll().toHex().toStdString(), qt.toHex().toStdString());
        }
    }
}

TEST(WritableFormat, KnownKindsWithoutAWriterAreRefusedByName) {
    // Case does not matter, and a missing or unknown ending means a bitmap. Only the file's own
    // name counts, so the folder dir.gif is ignored, and a name that is nothing but .gif has no
    // ending.
    const struct {
        const char* name;
        bool ok;
        PictureFormat format;
        const char* refusal;
    } cases[] = {
        {"out.gif", false, {}, "GIF pictures cannot be written"},
        {"dir/OUT.HEIC", false, {}, "HEIC pictures cannot be written"},
        {"out.heif", false, {}, "HEIF pictures cannot be written"},
        {"out.avif", false, {}, "AVIF pictures cannot be written"},
        {"out.jxl", false, {}, "JPEG XL pictures cannot be written"},
        {"out", true, PictureFormat::Bmp, nullptr},
        {"out.txt", true, PictureFormat::Bmp, nullptr},
        {"dir.gif/out", true, PictureFormat::Bmp, nullptr},
        {".gif", true, PictureFormat::Bmp, nullptr},
        {"out.JPG", true, PictureFormat::Jpeg, nullptr},
        {"out.tiff", true, PictureFormat::Tiff, nullptr},
        {"out.webp", true, PictureFormat::Webp, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No case expects Png, so a right answer must have been set by the call.
        PictureFormat format = PictureFormat::Png;
        QString reason;
        EXPECT_EQ(WritableFormatOfName(c.name, format, &reason), c.ok);
        if (c.ok)
            EXPECT_EQ(format, c.format);
        else
            EXPECT_TRUE(reason.startsWith(c.refusal)) << reason.toStdString();
    }
}

// Deciding what can be written, and writing a bitmap, loads none of Qt's image plugins.
// Checked in a fresh process, since other tests here load them.
TEST(WritableFormat, NoImagePluginIsLoadedForABitmap) {
    // In this style the child starts the test program anew and does not merely fork, so it does
    // not inherit libraries that earlier tests loaded.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(
        {
            PictureFormat format;
            CanWritePicture(PictureFormat::Webp);
            WritableFormatOfName("x.webp", format, nullptr);
            {
                // In a block: exit would leave the folder behind.
                QTemporaryDir dir;
                SavePicture(dir.filePath("x.bmp"), Photo(5, 5), PictureFormat::Bmp, -1);
            }
            int plugins = 0;
            dl_iterate_phdr(
                [](dl_phdr_info* info, size_t, void* count) {
                    // Qt keeps its image plugins in a folder called imageformats, so their paths
                    // contain that word. Returning 0 goes on to the next loaded library; the count
                    // becomes the exit code, which must be 0.
                    if (std::strstr(info->dlpi_name, "imageformats")) ++*static_cast<int*>(count);
                    return 0;
                },
                &plugins);
            std::exit(plugins);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
