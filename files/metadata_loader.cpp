// AddMetadata (picture_writers.h) through the metadata module, loaded on first use.

#include "metadata_module.h"
#include "module_loader.h"
#include "picture_writers.h"

bool AddMetadata(QByteArray& file, const PictureExtras& extras, QString* reason) {
    // An ICC profile alone does not cause the module to be loaded.
    if (extras.exif.isEmpty() && extras.xmp.isEmpty()) return true;
    // Both statics are set once per process: a failed load is not retried, and why keeps its
    // reason for every later call.
    static QString why;
    static const auto add = reinterpret_cast<AddMetadataFunction>(
        LoadModuleEntry(MetadataModuleName, LINTROPE_METADATA_MODULE, AddMetadataSymbol,
                        "the metadata module", &why));
    if (!add) {
        if (reason) *reason = QString("its metadata cannot be written (%1)").arg(why);
        return false;
    }
    return add(file, extras, reason);
}
