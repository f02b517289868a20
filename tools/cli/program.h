#pragma once
// The start of every program and command: the line read against its table, --help and
// --version answered, a usage error said in one line, the run's switches applied, and the
// run's refusal said once.

#include <QByteArray>
#include <functional>
#include <vector>

#include "command_line.h"
#include "refusal.h"

using CommandRun = std::function<Refusal(CommandLine& line)>;

// Runs command on args (the words after its name); returns the exit status.
int RunCommand(const CommandDef& command, const std::vector<QByteArray>& args,
               const CommandRun& run);

// main of a program without commands.
int ProgramMain(int argc, char** argv, const char* program, const CommandRun& run);

// Says what was wrong with a line, and the help to try; returns ExitUsage.
int SayUsageError(const CommandDef& command, const QString& what);

// Text on standard output (help, a version); ExitNotWritten when it cannot be written.
int Print(const QString& text);

// The words of argv from first on.
std::vector<QByteArray> Words(int argc, char** argv, int first);
