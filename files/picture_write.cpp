#include "picture_file.h"

#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>

#include "image_warnings.h"

namespace {

struct FormatEntry {
    PictureFormat format;
    const char* qtName;
    const char* names[2];
};

constexpr FormatEntry Formats[] = {
    {PictureFormat::Bmp, "bmp", {"bmp", nullptr}},
    {PictureFormat::Png, "png", {"png", nullptr}},
    {PictureFormat::Jpeg, "jpeg", {"jpg", "jpeg"}},
    {PictureFormat::Tiff, "tiff", {"tif", "tiff"}},
    {PictureFormat::Webp, "webp", {"webp", nullptr}},
};

// Hands writes on to a file whole. A write that a full disk cuts short comes back short
// without a reason; writing the rest again fails outright, and then the file holds the
// system's reason ("No space left on device"). The file is unbuffered, so that every
// write reaches the disk here and not in a later flush.
// Writers that go back to fill in offsets (TIFF) seek through it to the file.
class WholeWrites : public QIODevice {
public:
    explicit WholeWrites(QFileDevice& file) : file_(file) { open(QIODevice::WriteOnly); }
    bool isSequential() const override { return false; }
    qint64 size() const override { return file_.size(); }
    bool seek(qint64 pos) override { return file_.seek(pos) && QIODevice::seek(pos); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override {
        qint64 done = 0;
        while (done < length) {
            const qint64 n = file_.write(data + done, length - done);
            if (n <= 0) return -1;
            done += n;
        }
        return done;
    }

private:
    QFileDevice& file_;
};

}  // namespace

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
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf('.');
    return dot > 0 && FormatNamed(name.mid(dot + 1), format);
}

const char* FormatName(PictureFormat format) {
    for (const FormatEntry& entry : Formats)
        if (entry.format == format) return entry.qtName;
    return "bmp";
}

bool CanWritePicture(PictureFormat format) {
    return QImageWriter::supportedImageFormats().contains(FormatName(format));
}

bool SaveBitmapFile(const QString& path, const QImage& image, QString* reason) {
    return SavePicture(path, image, PictureFormat::Bmp, -1, reason);
}

bool SavePicture(const QString& path, const QImage& image, PictureFormat format, int quality,
                 QString* reason) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (reason) *reason = file.errorString();
        return false;
    }
    WholeWrites whole(file);
    ImageWarningsHeld held;
    QImageWriter writer(&whole, FormatName(format));
    if (quality >= 0)
        writer.setQuality(quality);
    else if (format == PictureFormat::Png)
        writer.setQuality(50);  // a middle zlib level: files within 2 % of Qt's default in half the time
    const bool encoded = writer.write(image);
    // A file with a write error must never replace the old one, whatever the writer
    // noticed. When the file failed, its reason is the one to give: the writer only
    // knows that something went wrong ("Unknown error").
    if (!encoded || file.error() != QFileDevice::NoError) {
        if (reason)
            *reason =
                file.error() != QFileDevice::NoError ? file.errorString() : writer.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (reason) *reason = file.errorString();
        return false;
    }
    return true;
}


bool SavePicture(const QString& path, const QImage& image, PictureFormat format,
                 const PictureWriteOptions& options, QString* reason) {
    return SavePicture(path, image, format, options.quality, reason);
}
