/*
 * Settles where and in what format a job writes, and wraps the reading and writing of its files so
 * that a failure comes back as a Refusal. DecideOutput and CheckOutputPlace touch no picture and
 * so can run before the work; SaveOutput later takes the chosen format. A name of exactly "-"
 * means standard output and is handled apart from file names.
 */
#include "job_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>

namespace {

QString Extension(const QString& name) {
    // Only the file's own name counts, so a dot in a folder's name gives no extension, and neither
    // does a leading dot: .png has none, while a.b.PNG has png.
    const QString file = QFileInfo(name).fileName();
    const qsizetype dot = file.lastIndexOf('.');
    return dot > 0 ? file.mid(dot + 1).toLower() : QString();
}

bool IsVideoExtension(const QString& ext) {
    return ext == "mp4" || ext == "webm" || ext == "gif";
}

QByteArray FolderOf(const QByteArray& name) {
    const qsizetype slash = name.lastIndexOf('/');
    // out.png gives ".", /out.png gives "/" and a/b.png gives "a".
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : name.left(slash);
}

}  // namespace

Refusal DecideOutput(const JobOptions& opt, const ArgPath& output, OutputChoice& choice) {
    choice = {};
    // This case comes first because "-" has no extension to tell the format, which must then come
    // from -f.
    if (output.Raw() == "-") {
        if (!opt.formatGiven)
            return Refuse(ExitUsage, {}, "OUTPUT - writes to standard output: -f is required");
        if (opt.frames) return Refuse(ExitUsage, {}, "frames are written to files, not to -");
        choice.format = opt.format;
        return {};
    }
    const QString ext = Extension(output.Shown());
    // With -f the name no longer decides, so frames sent to a name ending in .mp4 are then
    // pictures of the given format. A single moment with such a name also passes by here and is
    // left to the format lookup below.
    if (opt.frames && IsVideoExtension(ext) && !opt.formatGiven) {
        if (opt.rangeGiven || opt.skipExisting)
            return Refuse(ExitUsage, {},
                          QString("%1 applies to frame patterns, not to a video")
                              .arg(opt.rangeGiven ? "--range" : "--skip-existing"));
        choice.kind = OutputKind::Video;
        choice.videoKind = ext;
        return {};
    }
    QString reason;
    if (opt.formatGiven)
        choice.format = opt.format;
    else if (!WritableFormatOfName(output.Shown(), choice.format, &reason))
        return Refuse(ExitNotWritten, output.Shown(), reason);
    // Asked for a format given by -f as well as for one found from the name.
    if (!CanWritePicture(choice.format))
        return Refuse(ExitNotWritten, output.Shown(),
                      QString("this installation cannot write %1 files")
                          .arg(QString(FormatName(choice.format)).toUpper()));
    return {};
}

Refusal CheckOutputPlace(const QByteArray& name) {
    if (name == "-") return {};
    const QByteArray folder = FolderOf(name);
    struct stat info {};
    if (::stat(folder.constData(), &info) != 0)
        return NotWritten(QFile::decodeName(name), QString::fromLocal8Bit(strerror(errno)));
    // stat succeeded here and so left no error to report; the reason is supplied by hand.
    if (!S_ISDIR(info.st_mode))
        return NotWritten(QFile::decodeName(name), QString::fromLocal8Bit(strerror(ENOTDIR)));
    // Creating a file in a folder takes the right to search it as well as to write it.
    if (::access(folder.constData(), W_OK | X_OK) != 0)
        return NotWritten(QFile::decodeName(name), QString::fromLocal8Bit(strerror(errno)));
    return {};
}

Refusal LoadInput(ArgPath& path, const JobOptions& opt, QImage& picture, PictureExtras* extras) {
    PictureReadOptions options;
    // The option counts in millions: 24 allows 24000000 pixels.
    options.maxPixels = opt.maxMegapixels * 1000000;
    const PictureLoad load = LoadPictureFile(path.ForReading(), picture, extras, options);
    // An invalid picture gets one fixed message; other failures bring the loader's own reason.
    if (load.status == BitmapStatus::Ok) return {};
    return Refuse(ExitRefused, path.Shown(),
                  load.status == BitmapStatus::Invalid ? QString(MsgInvalidPicture) : load.reason);
}

Refusal SaveOutput(const QByteArray& name, const QImage& picture, PictureFormat format,
                   const JobOptions& opt, const PictureExtras* extras) {
    PictureWriteOptions options;
    options.quality = opt.quality;
    options.chroma = opt.chroma;
    options.strip = opt.strip;
    options.extras = extras;
    QString reason;
    if (SavePicture(name, picture, format, options, &reason)) return {};
    return NotWritten(name == "-" ? QString("standard output") : ArgPath(name).Shown(), reason);
}

Refusal MaskFormat(const ArgPath& output, PictureFormat& format) {
    // PNG stays when the extension names no known format. The lookup goes into named, so a refused
    // name leaves format at PNG too.
    format = PictureFormat::Png;
    const QString ext = Extension(output.Shown());
    PictureFormat named = PictureFormat::Png;
    if (!FormatNamed(ext, named)) return {};
    if (named == PictureFormat::Jpeg || named == PictureFormat::Webp)
        return Refuse(ExitUsage, {},
                      QString("a mask is written losslessly: name a .png, .bmp or .tif file, not "
                              "%1")
                          .arg(output.Shown()));
    format = named;
    return {};
}

Refusal WriteTemplate(const QByteArray& output, const TemplateData& data) {
    QString reason;
    if (WriteTemplateFile(output, data, &reason)) return {};
    return NotWritten(ArgPath(output).Shown(), reason);
}

Refusal TemplateOutput(const QByteArray& output) {
    // Only the bare "-" is refused; "./-" passes as a file name.
    if (output != "-") return {};
    return Refuse(ExitUsage, {}, "the template is written to a file, not to -");
}
