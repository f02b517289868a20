#include "module_loader.h"

#include <dlfcn.h>

#include <QFile>
#include <QFileInfo>

void* LoadModuleEntry(const QString& fileName, const QString& buildPath, const char* symbol,
                      const QString& what, QString* reason) {
    // The program's own folder, whatever its working folder or the name it was started by.
    const QString programs = QFileInfo(QFile::symLinkTarget("/proc/self/exe")).path();
    // Installed, the program proper lies beside its modules, and its start in the folder of
    // programs; tools that link the files directly lie there too.
    const QString places[] = {programs + '/' + fileName,
                              programs + "/../" LINTROPE_INSTALL_LIBDIR "/lintrope/" + fileName,
                              buildPath};
    for (const QString& place : places) {
        if (place.isEmpty() || !QFile::exists(place)) continue;
        void* module = dlopen(QFile::encodeName(place).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            if (reason) *reason = QString("%1 cannot be loaded: %2").arg(what, dlerror());
            return nullptr;
        }
        void* entry = dlsym(module, symbol);
        if (!entry && reason) *reason = QString("%1 has no entry %2").arg(what, symbol);
        return entry;
    }
    if (reason) *reason = QString("%1 is not installed (%2).").arg(what, fileName);
    return nullptr;
}
