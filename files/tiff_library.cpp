/*
 * Resolves libtiff's functions at run time into pointers that stay null until Load has run, so
 * callers need its true result first.
 */
#include "tiff_library.h"

#include <dlfcn.h>

namespace libtiff {

#define LINTROPE_TIFF_DEFINE(name) decltype(&::name) name = nullptr;
LINTROPE_TIFF_FUNCTIONS(LINTROPE_TIFF_DEFINE)
#undef LINTROPE_TIFF_DEFINE

bool Load(QString* reason) {
    // The static's initialiser runs once, even with concurrent callers, so a failure is remembered
    // and not retried.
    static const bool loaded = [] {
        void* library = ::dlopen(LINTROPE_LIBTIFF_SONAME, RTLD_NOW | RTLD_LOCAL);
        if (!library) return false;
        bool all = true;
// One missing symbol fails the whole load, though the others are still set.
#define LINTROPE_TIFF_LOAD(name)                                         \
    name = reinterpret_cast<decltype(&::name)>(::dlsym(library, #name)); \
    all = all && name;
        LINTROPE_TIFF_FUNCTIONS(LINTROPE_TIFF_LOAD)
#undef LINTROPE_TIFF_LOAD
        return all;
    }();
    if (!loaded && reason) *reason = QString("%1 is not installed.").arg(LINTROPE_LIBTIFF_SONAME);
    return loaded;
}

}  // namespace libtiff
