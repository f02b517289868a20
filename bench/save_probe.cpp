// Saving one picture, as a run does at its end: `save_probe OUT WIDTH HEIGHT [REPEAT]`
// makes a photograph-like picture in memory (smooth ramps with fine grain), then saves
// it REPEAT times in the format of OUT's extension and prints the milliseconds per save.
// Run under `strace -c` with REPEAT 1 to count the system calls of one save.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <cstdio>
#include <cstdlib>

#include "picture_file.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: save_probe OUT WIDTH HEIGHT [REPEAT]\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
    const int repeat = argc > 4 ? std::atoi(argv[4]) : 1;
    QImage image(width, height, QImage::Format_RGB32);
    unsigned grain = 12345;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            grain = grain * 1103515245u + 12345u;
            const int g = int(grain >> 28) - 8;
            row[x] = qRgb(std::clamp(x * 255 / width + g, 0, 255),
                          std::clamp(y * 255 / height + g, 0, 255), std::clamp(128 + g, 0, 255));
        }
    }
    PictureFormat format = PictureFormat::Bmp;
    FormatOfName(out, format);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < repeat; ++i) {
        QString reason;
        if (!SavePicture(out, image, format, PictureWriteOptions{}, &reason)) {
            std::fprintf(stderr, "%s\n", qPrintable(reason));
            return 3;
        }
    }
    std::printf("%.2f ms per save\n", timer.nsecsElapsed() / 1e6 / repeat);
    return 0;
}
