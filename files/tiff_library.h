#pragma once
// libtiff and the codecs it links (Lerc, JBIG, WebP, LZMA, ...), loaded with the first TIFF
// read or written rather than at every start: a run on other kinds never pays for them.
// A file that calls it writes LINTROPE_TIFF_FUNCTIONS(LINTROPE_TIFF_USE) in its unnamed
// namespace, where the pointers then hide libtiff's own declarations.

#include <tiffio.h>

#include <QString>

#define LINTROPE_TIFF_FUNCTIONS(X)          \
    X(TIFFClientOpenExt)                    \
    X(TIFFClose)                            \
    X(TIFFCurrentDirectory)                 \
    X(TIFFGetField)                         \
    X(TIFFGetFieldDefaulted)                \
    X(TIFFIsTiled)                          \
    X(TIFFNumberOfStrips)                   \
    X(TIFFNumberOfTiles)                    \
    X(TIFFOpenOptionsAlloc)                 \
    X(TIFFOpenOptionsFree)                  \
    X(TIFFOpenOptionsSetErrorHandlerExtR)   \
    X(TIFFOpenOptionsSetMaxSingleMemAlloc)  \
    X(TIFFOpenOptionsSetWarningHandlerExtR) \
    X(TIFFRGBAImageBegin)                   \
    X(TIFFRGBAImageEnd)                     \
    X(TIFFRGBAImageGet)                     \
    X(TIFFRGBAImageOK)                      \
    X(TIFFSetDirectory)                     \
    X(TIFFSetField)                         \
    X(TIFFSetSubDirectory)                  \
    X(TIFFWriteDirectory)                   \
    X(TIFFWriteScanline)

namespace libtiff {

#define LINTROPE_TIFF_DECLARE(name) extern decltype(&::name) name;
LINTROPE_TIFF_FUNCTIONS(LINTROPE_TIFF_DECLARE)
#undef LINTROPE_TIFF_DECLARE

// True once libtiff is loaded, for good; false when it is not installed, with the
// sentence that says so in reason.
bool Load(QString* reason);

}  // namespace libtiff

#define LINTROPE_TIFF_USE(name) using libtiff::name;
