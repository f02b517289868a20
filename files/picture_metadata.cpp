/*
 * Puts EXIF and XMP blocks into a picture that is already encoded and held in memory. Exiv2 opens
 * the bytes, the given blocks are parsed and set on its image, and the rewritten file is read back
 * from its buffer. The caller's bytes are replaced only in the last step before success, so when
 * an exception is caught they are still what they were, and the reason carries its text.
 */
#include <exiv2/exiv2.hpp>
#include <mutex>

#include "metadata_module.h"

namespace {

// Exiv2's XMP toolkit is set up once for the process, and its own messages are off:
// a failure comes back to the caller as an exception's text.
void SetUpOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize();
    });
}

const Exiv2::byte* Bytes(const QByteArray& bytes) {
    return reinterpret_cast<const Exiv2::byte*>(bytes.constData());
}

}  // namespace

extern "C" bool lintrope_add_metadata(QByteArray& file, const PictureExtras& extras,
                                      QString* reason) {
    // An ICC profile in extras does not count here: without EXIF or XMP the file is not even
    // parsed.
    if (extras.exif.isEmpty() && extras.xmp.isEmpty()) return true;
    SetUpOnce();
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(Bytes(file), long(file.size()));
        image->readMetadata();  // what the encoder wrote (the ICC profile) is kept
        if (!extras.exif.isEmpty()) {
            Exiv2::ExifData exif;
            Exiv2::ExifParser::decode(exif, Bytes(extras.exif), uint32_t(extras.exif.size()));
            // A picture from LoadWithQt has its pixels turned upright already, so a tag left at,
            // say, 6 would make a viewer turn them again. Only a tag that is present is changed;
            // none is added.
            for (const char* key : {"Exif.Image.Orientation", "Exif.Thumbnail.Orientation"}) {
                auto found = exif.findKey(Exiv2::ExifKey(key));
                if (found != exif.end()) *found = uint16_t(1);
            }
            image->setExifData(exif);
        }
        if (!extras.xmp.isEmpty()) {
            Exiv2::XmpData xmp;
            // Failure comes back as a code here, so it is thrown to reach the catch below.
            if (Exiv2::XmpParser::decode(xmp, extras.xmp.toStdString()) != 0)
                throw Exiv2::Error(Exiv2::kerErrorMessage, "the XMP packet cannot be read");
            auto found = xmp.findKey(Exiv2::XmpKey("Xmp.tiff.Orientation"));
            if (found != xmp.end()) *found = "1";
            image->setXmpData(xmp);
        }
        image->writeMetadata();
        Exiv2::BasicIo& io = image->io();
        io.seek(0, Exiv2::BasicIo::beg);
        QByteArray written(qsizetype(io.size()), Qt::Uninitialized);
        if (io.read(reinterpret_cast<Exiv2::byte*>(written.data()), long(written.size())) !=
            long(written.size()))
            throw Exiv2::Error(Exiv2::kerErrorMessage,
                               "the picture with its metadata cannot be read back");
        file = std::move(written);
        return true;
    } catch (const std::exception& e) {
        if (reason)
            *reason = QString("its metadata cannot be written (%1)")
                          .arg(QString::fromLocal8Bit(e.what()));
        return false;
    }
}

// The entry matches the type the loader calls it by.
[[maybe_unused]] constexpr AddMetadataFunction CheckedEntry = lintrope_add_metadata;
