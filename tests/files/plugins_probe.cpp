// Reads one picture as the command-line programs do, then prints the image plugins and
// the heavy picture libraries (libtiff, Exiv2) the process has loaded (dynamically linked
// in, not merely looked at), one name a line: what a run of that kind costs at start-up.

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
            auto* names = static_cast<QSet<QByteArray>*>(data);
            const char* name = info->dlpi_name ? info->dlpi_name : "";
            if (const char* at = std::strstr(name, "/imageformats/"))
                names->insert(QByteArray(at + 14));
            for (const char* library : {"/libtiff.so", "/libexiv2.so"})
                if (std::strstr(name, library))
                    names->insert(QByteArray(library + 1, qsizetype(std::strlen(library)) - 4));
            return 0;
        },
        &loaded);
    QList<QByteArray> names(loaded.begin(), loaded.end());
    std::sort(names.begin(), names.end());
    for (const QByteArray& name : names) std::printf("%s\n", name.constData());
    return 0;
}
