#pragma once
// The metadata module: Exiv2 (a large C++ library, some 19,000 relocations) writes EXIF
// and XMP into an encoded picture. It is loaded the first time a picture is saved with
// metadata, so that other runs start without it.

#include <QByteArray>
#include <QString>

#include "picture_file.h"

// Adds extras' EXIF and XMP to the encoded file, orientation reset to 1; false with the
// reason when they cannot be written.
using AddMetadataFunction = bool (*)(QByteArray& file, const PictureExtras& extras,
                                     QString* reason);

inline constexpr char AddMetadataSymbol[] = "lintrope_add_metadata";
inline constexpr char MetadataModuleName[] = "liblintrope_metadata.so";
