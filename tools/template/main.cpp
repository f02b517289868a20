// lintrope-template: warping templates without the window: shown and written as text,
// carried onto a work area of another size, checked for folds, made from faces, and the
// small copy of a photograph that the window draws on.

#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <string_view>

#include "cli_output.h"
#include "commands.h"
#include "help_text.h"
#include "lintrope_version.h"
#include "program.h"

namespace {

struct Entry {
    const char* name;
    Refusal (*run)(CommandLine&);
};

constexpr Entry Runs[] = {
    {"dump", RunDump},       {"build", RunBuild}, {"scale", RunScale},
    {"preview", RunPreview}, {"lerp", RunLerp},   {"reverse", RunReverse},
    {"map", RunMap},         {"check", RunCheck}, {"faces", RunFaces},
};

// lintrope-template help [COMMAND]
int Help(const CommandDef& program, int argc, char** argv) {
    if (argc < 3) return Print(ProgramHelp(program));
    if (const CommandDef* command = FindCommand(program.program, argv[2]))
        return Print(HelpText(*command));
    return SayUsageError(program, "unknown command '" + QFile::decodeName(argv[2]) + "'");
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    HoldLibraryNoise();
    const CommandDef& program = *FindCommand("lintrope-template");
    const std::string_view word = argc > 1 ? argv[1] : "";
    if (word == "--help" || word == "-h") return Print(ProgramHelp(program));
    if (word == "--version") return Print(QString("lintrope-template ") + LINTROPE_VERSION + "\n");
    if (word == "help") return Help(program, argc, argv);
    for (const Entry& entry : Runs)
        if (word == entry.name)
            return RunCommand(*FindCommand(program.program, entry.name), Words(argc, argv, 2),
                              entry.run);
    const QString given = argc > 1 ? QFile::decodeName(argv[1]) : QString();
    return SayUsageError(program, argc == 1 ? QString("no command given")
                                  : given.startsWith('-')
                                      ? "unknown option " + given + "; options follow the command"
                                      : "unknown command '" + given + "'");
}
