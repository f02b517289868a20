// Picture files are outside input: any bytes either load as an RGB32 picture or are
// refused with the caller's picture untouched. The loader takes a path, so each input
// is written to one file per process.
#include <unistd.h>

#include <QColor>
#include <QImage>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "bitmap_file.h"

namespace {
// A plain array: it must outlive the exit handler that removes the file.
char inputPath[64];

void RemoveInput() {
    std::remove(inputPath);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::snprintf(inputPath, sizeof inputPath, "/tmp/lintrope-fuzz-bitmap-%d.bmp",
                  static_cast<int>(getpid()));
    std::atexit(RemoveInput);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(inputPath, "wb");
    if (!f) std::abort();
    if (std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) std::abort();

    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(QColor(12, 34, 56));
    const QImage before = image;
    const BitmapLoad result = LoadBitmapFile(QString::fromLocal8Bit(inputPath), image);
    // Loaded by content: nothing but a file beginning with "BM" is a picture.
    if ((size < 2 || data[0] != 'B' || data[1] != 'M') && result.status != BitmapStatus::Invalid)
        std::abort();
    if (result.status != BitmapStatus::Ok) {
        if (image != before) std::abort();  // a refused load changed the picture
        return 0;
    }
    if (image.isNull() || image.format() != QImage::Format_RGB32) std::abort();
    return 0;
}
