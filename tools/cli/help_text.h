#pragma once
// --help of every program and command, made from its table.

#include <QString>

#include "command_table.h"

// The whole usage of one program or command.
QString HelpText(const CommandDef& command);
// The usage of a program with commands: its commands, one each, and its own options.
QString ProgramHelp(const CommandDef& program);
// "Exit status: 0 done, ...".
QString ExitLine(const CommandDef& command);
// The line under a usage error: "Try 'lintrope-warp --help' for more."
QString TryHelp(const CommandDef& command);
