// Reading pictures as the command-line programs do. With --once: one read in a fresh
// process, then the number of image plugins loaded (run it under `time` for start-up).
// Otherwise: each file read five times, the median and fastest wall time in milliseconds.

#include <link.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "picture_file.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const bool once = argc > 1 && std::strcmp(argv[1], "--once") == 0;
    for (int i = once ? 2 : 1; i < argc; ++i) {
        std::vector<double> times;
        for (int run = 0; run < (once ? 1 : 5); ++run) {
            QImage image;
            QElapsedTimer timer;
            timer.start();
            const PictureLoad load = LoadPictureFile(QString::fromLocal8Bit(argv[i]), image);
            times.push_back(timer.nsecsElapsed() / 1e6);
            if (load.status != BitmapStatus::Ok) {
                std::printf("%s: refused: %s\n", argv[i], qPrintable(load.reason));
                break;
            }
        }
        std::sort(times.begin(), times.end());
        if (once) {
            int plugins = 0;
            dl_iterate_phdr(
                [](dl_phdr_info* info, size_t, void* count) {
                    if (info->dlpi_name && std::strstr(info->dlpi_name, "/imageformats/"))
                        ++*static_cast<int*>(count);
                    return 0;
                },
                &plugins);
            std::printf("%s: %.1f ms, %d image plugins loaded\n", argv[i], times[0], plugins);
        } else {
            std::printf("%s: median %.1f ms, fastest %.1f ms\n", argv[i], times[times.size() / 2],
                        times[0]);
        }
    }
    return 0;
}
