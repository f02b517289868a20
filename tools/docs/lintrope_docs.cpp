// Writes the manual pages and the shell completions of Lintrope's programs, made from
// their command tables, into a folder: man/*.1, completions/bash/PROGRAM and
// completions/zsh/_lintrope. Run at build time.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>

#include "command_table.h"
#include "completion.h"
#include "manual.h"

namespace {

bool Write(const QString& path, const QString& text) {
    QFile file(path);
    if (!QDir().mkpath(QFileInfo(path).path()) || !file.open(QIODevice::WriteOnly) ||
        file.write(text.toUtf8()) < 0) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(file.errorString()));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: lintrope-docs FOLDER\n");
        return 1;
    }
    const QString out = QFile::decodeName(argv[1]);
    bool ok = Write(out + "/man/lintrope.1", WindowManPage());
    for (const CommandDef& command : Commands())
        ok = Write(out + "/man/" + ManPageName(command), ManPage(command)) && ok;
    const QString bash = BashCompletion();
    for (const char* program : {"lintrope-warp", "lintrope-morph", "lintrope-template"})
        ok = Write(out + "/completions/bash/" + program, bash) && ok;
    ok = Write(out + "/completions/zsh/_lintrope", ZshCompletion()) && ok;
    return ok ? 0 : 1;
}
