/*
 * Builds the help texts from the command tables, so a text follows its table's entries and their
 * order. HelpText and ProgramHelp share UsageLines for the head, OptionLines for the options and
 * ExitLine for the end; ProgramHelp adds the list of commands in between.
 */
#include "help_text.h"

#include <QStringList>

namespace {

constexpr int LabelColumn = 21;  // where an option's help starts

QString Indented(const QString& text, int by) {
    QStringList lines = text.split('\n');
    // Empty lines stay empty, so that no trailing blanks are printed.
    for (QString& line : lines)
        if (!line.isEmpty()) line.prepend(QString(by, ' '));
    return lines.join('\n');
}

QString UsageLines(const CommandDef& command) {
    QString text;
    const QString title = CommandTitle(command);
    // Later forms get seven blanks, the width of "usage: ", so that the titles line up.
    for (std::size_t i = 0; i < command.synopsis.size(); ++i)
        text += (i == 0 ? "usage: " : "       ") + title + " " + command.synopsis[i] + "\n";
    return text;
}

QString OptionLines(const OptionDef& option) {
    const QString label = "  " + OptionLabel(option);
    const QStringList help = QString(option.help).split('\n');
    // A label of up to 19 characters, its two leading blanks included, shares the line with its
    // help and keeps at least two blanks before it; a longer one takes a line of its own.
    QString text = label.size() < LabelColumn - 1
                       ? label.leftJustified(LabelColumn, ' ') + help.front() + "\n"
                       : label + "\n" + QString(LabelColumn, ' ') + help.front() + "\n";
    for (qsizetype i = 1; i < help.size(); ++i) text += QString(LabelColumn, ' ') + help[i] + "\n";
    return text;
}

}  // namespace

QString ExitLine(const CommandDef& command) {
    QStringList parts;
    for (const int status : command.exits)
        parts << QString("%1 %2").arg(status).arg(ExitMeaning(status));
    // Filled to the width of the rest of the help.
    QString text = "Exit status:", line = text;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString part = parts[i] + (i + 1 < parts.size() ? "," : ".");
        // text gathers everything, line only the current line, whose length decides the break.
        // After 80 characters a part of 5 still fits (80 + 1 + 5 = 86), while one of 6 starts a
        // new line.
        if (line.size() + 1 + part.size() > 86) {
            text += "\n" + part;
            line = part;
        } else {
            text += " " + part;
            line += " " + part;
        }
    }
    return text;
}

QString HelpText(const CommandDef& command) {
    QString text = UsageLines(command) + "\n" + command.description + "\n";
    for (const OptionGroup* group : command.groups) {
        text += QString("\n%1:\n").arg(group->title);
        for (const OptionDef& option : group->options) text += OptionLines(option);
    }
    // ends and examples may be null, and then their sections are left out.
    if (command.ends) text += QString("\n") + command.ends + "\n";
    if (command.examples) text += "\nExamples:\n" + Indented(command.examples, 2) + "\n";
    return text + "\n" + ExitLine(command) + "\n";
}

QString ProgramHelp(const CommandDef& program) {
    QString text = UsageLines(program) + "\n" + program.description + " Commands:\n\n";
    // Each command needs at least one synopsis, as front is taken unchecked. The three texts go
    // through a single arg call, so a %1 inside one of them is not replaced in turn.
    for (const CommandDef* command : CommandsOf(program.program))
        text += QString("  %1 %2\n      %3\n")
                    .arg(command->name, command->synopsis.front(), command->summary);
    text += QString("\n'%1 COMMAND --help' or '%1 help COMMAND' tells more about one.\n")
                .arg(program.program);
    for (const OptionGroup* group : program.groups) {
        text += QString("\n%1:\n").arg(group->title);
        for (const OptionDef& option : group->options) text += OptionLines(option);
    }
    return text + "\n" + ExitLine(program) + "\n";
}

QString TryHelp(const CommandDef& command) {
    return QString("Try '%1 --help' for more.").arg(CommandTitle(command));
}
