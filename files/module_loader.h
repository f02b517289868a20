#pragma once
// The program's own modules: shared objects that bring heavy libraries with them (FFmpeg,
// Exiv2), loaded with their first use rather than at every start.

#include <QString>

// The entry named symbol of the module fileName, from LIBDIR/lintrope beside the installed
// program, or else from buildPath, where the build made it; nullptr with a sentence on
// why in reason. what names the module in that sentence ("the video module").
void* LoadModuleEntry(const QString& fileName, const QString& buildPath, const char* symbol,
                      const QString& what, QString* reason);
