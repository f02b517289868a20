#include "video_loader.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

namespace {

// Where the module lies: beside the installed programs (LIBDIR/lintrope), or in the
// build that made them.
QStringList ModulePlaces() {
    const QString programs = QCoreApplication::applicationDirPath();
    return {programs + "/../" LINTROPE_INSTALL_LIBDIR "/lintrope/" + VideoModuleName,
            QString(LINTROPE_VIDEO_MODULE)};
}

OpenVideoSinkFunction LoadModule(QString* reason) {
    static OpenVideoSinkFunction open = nullptr;
    static QString why;
    static bool tried = false;
    if (!tried) {
        tried = true;
        for (const QString& place : ModulePlaces()) {
            if (!QFile::exists(place)) continue;
            void* module = dlopen(QFile::encodeName(place).constData(), RTLD_NOW | RTLD_LOCAL);
            if (!module) {
                why = QString("the video module cannot be loaded: %1").arg(dlerror());
                break;
            }
            open = reinterpret_cast<OpenVideoSinkFunction>(dlsym(module, OpenVideoSinkSymbol));
            if (!open) why = "the video module has no entry " + QString(OpenVideoSinkSymbol);
            break;
        }
        if (!open && why.isEmpty()) why = "This build has no video support.";
    }
    if (!open && reason) *reason = why;
    return open;
}

}  // namespace

std::unique_ptr<VideoSink> OpenVideoSink(const VideoRequest& request, QString* reason) {
    const OpenVideoSinkFunction open = LoadModule(reason);
    if (!open) return nullptr;
    return std::unique_ptr<VideoSink>(open(request, reason));
}
