#pragma once
// Reading a command line against its command's table: the options into the typed record,
// the operands as the bytes the system passed, then the table's rules. Nothing else
// happens while a line is read.

#include <QByteArray>
#include <QString>
#include <vector>

#include "command_table.h"
#include "job_options.h"

struct CommandLine {
    const CommandDef* command = nullptr;
    JobOptions opt;
    std::vector<QByteArray> operands;
};

// Reads args (what follows the program's name, and the command's word if it has one).
// Returns what was wrong, in the words of a usage error, or an empty string. --help and
// --version end the reading: the rest of the line is then not looked at.
QString ReadCommandLine(const CommandDef& command, const std::vector<QByteArray>& args,
                        CommandLine& line);

// The operands' names as usage shows them: "TEMPLATE [PICTURE] OUT"; with the line's
// options, those that an option takes the place of are left out.
QString OperandNames(const CommandDef& command, const JobOptions* opt = nullptr);
