// Reads one picture as the command-line programs do, then prints the image plugins the
// process has loaded (dynamically linked in, not merely looked at), one name a line:
// what a run of that kind costs at start-up.

#include <link.h>

#include <QCoreApplication>
#include <QSet>
#include <cstdio>
#include <cstring>

#include "picture_file.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) return 2;
    QImage image;
    if (LoadPictureFile(QString::fromLocal8Bit(argv[1]), image).status != BitmapStatus::Ok)
        return 1;
    QSet<QByteArray> loaded;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            const char* at =
                info->dlpi_name ? std::strstr(info->dlpi_name, "/imageformats/") : nullptr;
            if (at) static_cast<QSet<QByteArray>*>(data)->insert(QByteArray(at + 14));
            return 0;
        },
        &loaded);
    QList<QByteArray> names(loaded.begin(), loaded.end());
    std::sort(names.begin(), names.end());
    for (const QByteArray& name : names) std::printf("%s\n", name.constData());
    return 0;
}
