#pragma once
// Pictures of every kind the program reads and writes. Reading goes by content: a file
// that begins with "BM" is a Windows bitmap, decoded by our own decoder; any other goes
// to Qt's image readers (PNG, JPEG, TIFF, WebP, GIF). Writing goes by the format asked for.

#include <QImage>
#include <QString>

#include "bitmap_file.h"

using PictureLoad = BitmapLoad;

// A file whose data the decoder cannot make sense of: corrupt entropy-coded data, a broken
// chunk, a table that does not fit.
inline constexpr const char* MsgFileDamaged = "The file is damaged.";

// Loads path into image (Format_RGB32), by content: a bitmap as LoadBitmapFile does,
// any other kind through Qt's readers with EXIF orientation applied and alpha dropped
// (16-bit channels narrowed as round(v·255/65535)). Pictures above MaxPictureBytes of
// RGB32 are refused from their header, with a reason that gives their size. A file
// none of the readers knows is invalid. On any failure image is left as it was.
PictureLoad LoadPictureFile(const QString& path, QImage& image);

// What a picture carries besides its pixels, kept from an input for its output.
struct PictureExtras {
    QByteArray exif;       // the EXIF block as stored (from its TIFF header on); empty if none
    QByteArray xmp;        // the XMP packet
    QByteArray icc;        // the ICC profile
    int jpegQuality = -1;  // the quality a JPEG was saved at, estimated from its tables; else -1
};

// The largest picture a run takes, in pixels: 268 megapixels unless the user says otherwise.
inline constexpr qint64 DefaultMaxPixels = MaxPictureBytes / 4;

struct PictureReadOptions {
    qint64 maxPixels = DefaultMaxPixels;
};

// The same, with what the picture carries (when extras is given) and the caller's limit.
PictureLoad LoadPictureFile(const QString& path, QImage& image, PictureExtras* extras,
                            const PictureReadOptions& options);

// The same from a whole file's bytes in memory.
PictureLoad DecodePicture(const QByteArray& bytes, QImage& image);

enum class PictureFormat { Bmp, Png, Jpeg, Tiff, Webp };

// The format a file name asks for by its extension, in any case: .bmp .png .jpg .jpeg
// .tif .tiff .webp; false for any other name.
bool FormatOfName(const QString& path, PictureFormat& format);
// The format a name given on its own means ("png", "JPG", "tiff"); false if none.
bool FormatNamed(const QString& name, PictureFormat& format);
// The short name of a format, as Qt's writers know it ("bmp", "jpeg").
const char* FormatName(PictureFormat format);
// True when this installation can write the format.
bool CanWritePicture(PictureFormat format);

// Writes image at path in format, replacing any file there only once the whole file has
// been written. quality (0 to 100, or -1 for the writer's default) is used by JPEG and
// WebP; WebP at 100 is lossless. On failure the old file is intact and reason (if given)
// holds the system's message.
bool SavePicture(const QString& path, const QImage& image, PictureFormat format, int quality,
                 QString* reason = nullptr);

enum class ChromaSampling { Half420, Full444 };

struct PictureWriteOptions {
    int quality = -1;  // -1: the format's default
    ChromaSampling chroma = ChromaSampling::Half420;
    // EXIF, XMP and ICC to carry into the output (the orientation then says upright);
    // nullptr or strip: none.
    const PictureExtras* extras = nullptr;
    bool strip = false;
};

// The same with every choice a writer has.
bool SavePicture(const QString& path, const QImage& image, PictureFormat format,
                 const PictureWriteOptions& options, QString* reason = nullptr);

// Whether a picture can be written under this name, and in which format: by its extension
// as FormatOfName says, and BMP for a name with no extension or one that names no picture
// kind. A picture kind that has no writer here (.gif, .heic, .heif, .avif, .jxl, or WebP
// without Qt's plugin) is refused with a reason ("GIF pictures cannot be written; ..."),
// so that a run can say so before any work.
bool WritableFormatOfName(const QString& path, PictureFormat& format, QString* reason);

// The JPEG quality a save takes when none is asked for: 90, or the quality the input was
// saved at when that is higher.
int DefaultJpegQuality(const PictureExtras* extras);

// The same, to a name given as raw bytes (which need not be valid UTF-8; "-" is standard
// output), through OutputFile: a device or a FIFO is written into, a regular file
// replaced whole. What the options do, by format:
// - quality: JPEG 1..100 (default DefaultJpegQuality); WebP 0..100, 100 lossless (default
//   Qt's); PNG is always lossless and quality is the compression effort: 0 the smallest
//   file and the slowest, 100 no compression (default 50, a middle zlib level); BMP and
//   TIFF ignore it (TIFF is Deflate with a horizontal predictor).
// - chroma: JPEG only.
// - extras: EXIF and XMP go into JPEG, PNG, TIFF and WebP with the orientation set to 1,
//   and the ICC profile into those four (else the picture's own colour space is written).
//   Metadata that cannot be written fails the save with Exiv2's reason. BMP takes none.
// - strip: no EXIF, XMP nor ICC profile at all.
bool SavePicture(const QByteArray& name, const QImage& image, PictureFormat format,
                 const PictureWriteOptions& options, QString* reason = nullptr);
