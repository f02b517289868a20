/*
 * Writes a picture to a file in one of five formats, and works out the format from a file name.
 * The other SavePicture overloads and SaveBitmapFile all end in the one that takes the name as
 * bytes. There a 32-bit bitmap is streamed row by row, while anything else is encoded into memory,
 * given its metadata and only then handed to WriteOutput, so a failure in encoding comes before
 * the output is touched.
 */
#include <QBuffer>
#include <QColorSpace>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImageWriter>
#include <QtEndian>
#include <algorithm>
#include <vector>

#include "image_warnings.h"
#include "output_file.h"
#include "picture_file.h"
#include "picture_writers.h"

namespace {

struct FormatEntry {
    PictureFormat format;
    const char* qtName;
    const char* names[2];
};

// FormatName takes qtName from here and FormatNamed matches names, so a format without a row would
// be called bmp and could not be found by its extension.
constexpr FormatEntry Formats[] = {
    {PictureFormat::Bmp, "bmp", {"bmp", nullptr}},
    {PictureFormat::Png, "png", {"png", nullptr}},
    {PictureFormat::Jpeg, "jpeg", {"jpg", "jpeg"}},
    {PictureFormat::Tiff, "tiff", {"tif", "tiff"}},
    {PictureFormat::Webp, "webp", {"webp", nullptr}},
};

// Picture kinds that people name their files after and that we have no writer for.
struct Unwritable {
    const char* extension;
    const char* kind;
};
constexpr Unwritable UnwritableKinds[] = {
    {"gif", "GIF"}, {"heic", "HEIC"}, {"heif", "HEIF"}, {"avif", "AVIF"}, {"jxl", "JPEG XL"},
};

QString ExtensionOf(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf('.');
    // A dot in first place starts no extension: .png gives an empty string, while a.b.PNG gives
    // png.
    return dot > 0 ? name.mid(dot + 1).toLower() : QString();
}

// Qt writes PNG at zlib level (100 − quality)·9/91; 50 is a middle level: files within
// 2 % of Qt's default in half the time.
constexpr int DefaultPngQuality = 50;
constexpr int DefaultJpegFloor = 90;

// Encodes through Qt's writers (PNG, WebP, and bitmaps of unusual pixel formats).
bool EncodeWithQt(const QImage& image, PictureFormat format, int quality, QByteArray& file,
                  QString* reason) {
    QBuffer buffer(&file);
    buffer.open(QIODevice::WriteOnly);
    ImageWarningsHeld held;
    QImageWriter writer(&buffer, FormatName(format));
    // A negative quality means none was asked for: PNG then gets the middle level, and other
    // formats keep the writer's own default.
    if (quality >= 0)
        writer.setQuality(std::min(quality, 100));
    else if (format == PictureFormat::Png)
        writer.setQuality(DefaultPngQuality);
    if (writer.write(image)) return true;
    if (reason) *reason = writer.errorString();
    return false;
}

bool Encode(const QImage& image, PictureFormat format, const PictureWriteOptions& options,
            QByteArray& file, QString* reason) {
    // The profile of the input when it came with one, else the one the picture carries.
    QByteArray icc;
    // With strip set, icc stays empty and no profile is handed to the encoders.
    if (!options.strip)
        icc = options.extras && !options.extras->icc.isEmpty() ? options.extras->icc
                                                               : image.colorSpace().iccProfile();
    switch (format) {
        case PictureFormat::Jpeg: {
            // An explicit 0 becomes 1 and 250 becomes 100; only a negative value brings in the
            // default.
            const int quality = options.quality >= 0 ? std::clamp(options.quality, 1, 100)
                                                     : DefaultJpegQuality(options.extras);
            return EncodeJpeg(image, quality, options.chroma, icc, file, reason);
        }
        case PictureFormat::Tiff:
            return EncodeTiff(image, icc, file, reason);
        default: {
            // Qt's writers take the profile from the picture itself.
            QImage tagged = image;
            // The change is made on tagged, so the caller's picture keeps its own colour space.
            if (options.strip && image.colorSpace().isValid())
                tagged.setColorSpace(QColorSpace());
            else if (!icc.isEmpty() && !image.colorSpace().isValid())
                tagged.setColorSpace(QColorSpace::fromIccProfile(icc));
            return EncodeWithQt(tagged, format, options.quality, file, reason);
        }
    }
}

}  // namespace

// Case does not matter, and format is written only on a match, so a caller can preset a fallback,
// as WritableFormatOfName does.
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
    const QString extension = ExtensionOf(path);
    return !extension.isEmpty() && FormatNamed(extension, format);
}

const char* FormatName(PictureFormat format) {
    for (const FormatEntry& entry : Formats)
        if (entry.format == format) return entry.qtName;
    return "bmp";
}

bool CanWritePicture(PictureFormat format) {
    if (format != PictureFormat::Webp) return true;  // our own writers, and PNG is in Qt Gui
    // WebP comes from Qt's image formats plugin. Its file is looked for rather than
    // asking Qt for every format it can write, which would load every plugin there is.
    static const bool installed = [] {
        // The static's initialiser runs this search once, so a plugin added while the program runs
        // is not noticed.
        for (const QString& folder : QCoreApplication::libraryPaths())
            if (QFileInfo::exists(folder + "/imageformats/libqwebp.so")) return true;
        return false;
    }();
    return installed;
}

bool WritableFormatOfName(const QString& path, PictureFormat& format, QString* reason) {
    const QString extension = ExtensionOf(path);
    // These are refused before the lookup below, which would otherwise let photo.heic through as a
    // bitmap.
    for (const Unwritable& kind : UnwritableKinds)
        if (extension == QLatin1String(kind.extension)) {
            if (reason)
                *reason =
                    QString("%1 pictures cannot be written; write BMP, PNG, JPEG, TIFF or WebP")
                        .arg(kind.kind);
            return false;
        }
    PictureFormat named = PictureFormat::Bmp;
    // The result is not needed: for an unknown or absent extension, as in scan.dat, named keeps
    // Bmp and the picture is written as a bitmap.
    FormatNamed(extension, named);
    if (!CanWritePicture(named)) {
        if (reason)
            *reason = QString(
                          "%1 pictures cannot be written here: Qt's image formats plugin "
                          "is not installed")
                          .arg(QString(FormatName(named)).toUpper());
        return false;
    }
    format = named;
    return true;
}

int DefaultJpegQuality(const PictureExtras* extras) {
    // A recorded quality of 95 stays 95, 75 is raised to 90, and -1 or no extras at all also give
    // 90.
    return std::max(DefaultJpegFloor, extras ? extras->jpegQuality : -1);
}

// Rows are handed over as 32-bit words straight from the picture, so image must have a 32-bit
// format; SavePicture checks that before calling.
bool WriteBmp(OutputFile& out, const QImage& image) {
    // 72 dpi when the picture gives none, as Qt's writer does.
    const auto density = [](int dpm) { return std::int32_t(dpm ? dpm : 2834); };
    return WriteBitmap(
        {image.width(), image.height(), density(image.dotsPerMeterX()),
         density(image.dotsPerMeterY())},
        [&image](int y) { return reinterpret_cast<const std::uint32_t*>(image.constScanLine(y)); },
        [&out](const char* bytes, std::size_t size) { return out.Write(bytes, qint64(size)); });
}

bool SavePicture(const QByteArray& name, const QImage& image, PictureFormat format,
                 const PictureWriteOptions& options, QString* reason) {
    if (image.isNull()) {
        if (reason) *reason = "the picture is empty";
        return false;
    }
    // A 32-bit picture as a bitmap needs no encoder: it goes straight to the file.
    if (format == PictureFormat::Bmp &&
        (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32))
        return WriteOutput(
            name, [&](OutputFile& out, QString*) { return WriteBmp(out, image); }, reason);
    QByteArray file;
    if (!Encode(image, format, options, file, reason)) return false;
    // A bitmap gets no metadata, and strip leaves it out even when extras are given. A failure
    // here fails the whole save before anything is written.
    if (options.extras && !options.strip && format != PictureFormat::Bmp &&
        !AddMetadata(file, *options.extras, reason))
        return false;
    return WriteOutput(name, file, reason);
}

bool SavePicture(const QString& path, const QImage& image, PictureFormat format,
                 const PictureWriteOptions& options, QString* reason) {
    return SavePicture(OutputName(path), image, format, options, reason);
}

bool SavePicture(const QString& path, const QImage& image, PictureFormat format, int quality,
                 QString* reason) {
    PictureWriteOptions options;
    // The other options keep their defaults; with -1 the choice falls to the encoding step, for
    // example to DefaultJpegQuality for JPEG.
    options.quality = quality;
    return SavePicture(path, image, format, options, reason);
}

// RGB32 and ARGB32 pictures are streamed by WriteBmp; other pixel formats go through Qt's bitmap
// writer.
bool SaveBitmapFile(const QString& path, const QImage& image, QString* reason) {
    return SavePicture(path, image, PictureFormat::Bmp, -1, reason);
}
