/*
 * Builds roff pages by joining strings: ManPage walks one command's table entry section by
 * section, and WindowManPage is fixed text with the version put in. Table text goes through Roff
 * first and gets its font and macro marks afterwards, because Roff would escape the backslashes of
 * those marks. The notes and the examples are left out when their field is null, and a null
 * command name marks the program's own page.
 */
#include "manual.h"

#include <QStringList>

#include "help_text.h"
#include "lintrope_version.h"

namespace {

// Text as roff shows it: backslashes and minus signs escaped, and no line that roff would
// take for a request.
QString Roff(const QString& text) {
    QString out = text;
    // Backslashes go first; the other way round, the backslash of each new \- would be escaped
    // again. So a-b\c becomes a\-b\ec.
    out.replace('\\', "\\e").replace('-', "\\-");
    QStringList lines = out.split('\n');
    for (QString& line : lines)
        if (line.startsWith('.') || line.startsWith('\'')) line.prepend("\\&");
    return lines.join('\n');
}

// Paragraphs of a description: indented lines are shown as they stand, the rest filled.
QString Paragraphs(const QString& text) {
    QString out;
    for (const QString& paragraph : text.split("\n\n")) {
        // The first line decides for the whole paragraph, so one that opens with two spaces keeps
        // all its line breaks.
        const bool literal = paragraph.split('\n').first().startsWith("  ");
        out += literal ? ".PP\n.nf\n.RS 2\n" + Roff(paragraph) + "\n.RE\n.fi\n"
                       : ".PP\n" + Roff(paragraph) + "\n";
    }
    return out;
}

QString PageName(const CommandDef& command) {
    return command.name ? QString("%1-%2").arg(command.program, command.name)
                        : QString(command.program);
}

QString OptionItem(const OptionDef& option) {
    QStringList names;
    if (option.shortName) names << QString("\\fB\\-%1\\fR").arg(option.shortName);
    if (option.longName) names << QString("\\fB\\-\\-%1\\fR").arg(Roff(option.longName));
    QString head = names.join(", ");
    if (option.valueName) head += " \\fI" + Roff(option.valueName) + "\\fR";
    // Line breaks in the help suit a terminal; turned into spaces, they let roff fill the text to
    // its own width.
    return ".TP\n" + head + "\n" + Roff(QString(option.help).replace('\n', ' ')) + "\n";
}

QString SeeAlso(const CommandDef& command) {
    QStringList pages;
    // The page being written is left out of its own list; a page such as lintrope-template-check
    // matches none of these names and gets all four.
    for (const char* program : {"lintrope", "lintrope-warp", "lintrope-morph", "lintrope-template"})
        if (PageName(command) != program) pages << QString("\\fB%1\\fR(1)").arg(Roff(program));
    if (!command.name && QString(command.program) == "lintrope-template")
        for (const CommandDef* sub : CommandsOf(command.program))
            pages << QString("\\fB%1\\fR(1)").arg(Roff(PageName(*sub)));
    return ".SH SEE ALSO\n" + pages.join(",\n") + "\n";
}

}  // namespace

QString ManPageName(const CommandDef& command) {
    return PageName(command) + ".1";
}

QString ManPage(const CommandDef& command) {
    const QString name = PageName(command);
    // Both texts go in with one arg call, which does not look for markers in what it has just put
    // in.
    QString page = QString(".TH %1 1 \"\" \"Lintrope %2\" \"User Commands\"\n")
                       .arg(Roff(name.toUpper()), LINTROPE_VERSION);
    page += ".SH NAME\n" + Roff(name) + " \\- " + Roff(command.summary) + "\n";
    page += ".SH SYNOPSIS\n";
    for (const char* form : command.synopsis)
        page += ".B " + Roff(CommandTitle(command)) + "\n" + Roff(form) + "\n.br\n";
    page += ".SH DESCRIPTION\n" + Paragraphs(command.description);
    if (!command.name && QString(command.program) == "lintrope-template") {
        page += ".SH COMMANDS\n";
        for (const CommandDef* sub : CommandsOf(command.program))
            page += QString(".TP\n\\fB%1\\fR %2\n%3 (see \\fB%4\\fR(1))\n")
                        .arg(Roff(sub->name), Roff(sub->synopsis.front()), Roff(sub->summary),
                             Roff(PageName(*sub)));
    }
    page += ".SH OPTIONS\n";
    for (const OptionGroup* group : command.groups) {
        page += ".SS " + Roff(group->title) + "\n";
        for (const OptionDef& option : group->options) page += OptionItem(option);
    }
    if (command.ends) page += ".SH NOTES\n" + Paragraphs(command.ends);
    if (command.examples)
        page += ".SH EXAMPLES\n.nf\n.RS 2\n" + Roff(command.examples) + "\n.RE\n.fi\n";
    page += ".SH EXIT STATUS\n";
    // The number is put in first, as it can bring no % marker with it; the meaning comes last and
    // stays as it is.
    for (const int status : command.exits)
        page += QString(".TP\n.B %1\n%2\n").arg(status).arg(Roff(ExitMeaning(status)));
    return page + SeeAlso(command);
}

// This text does not pass through Roff, so its minus signs are escaped by hand, and a % followed
// by a digit would be read by arg as a marker.
QString WindowManPage() {
    return QString(
               ".TH LINTROPE 1 \"\" \"Lintrope %1\" \"User Commands\"\n"
               ".SH NAME\nlintrope \\- feature\\-line image warping in a window\n"
               ".SH SYNOPSIS\n.B lintrope\n"
               ".SH DESCRIPTION\n.PP\n"
               "Opens a window with two views. Open a bitmap, draw directed feature lines on the "
               "source view, move their twins on the target view to where the features should "
               "go, set the weights a, b and p, and run the field warp (F9). The result is saved "
               "as a bitmap, and the line pairs as a warping template (*.WTP) that "
               "\\fBlintrope\\-warp\\fR(1) applies without the window.\n"
               ".PP\nThe brief guide (F1) is read from help.rtf in the current directory; the "
               "desktop entry starts the program in the guide's folder.\n"
               ".SH SEE ALSO\n\\fBlintrope\\-warp\\fR(1), \\fBlintrope\\-morph\\fR(1), "
               "\\fBlintrope\\-template\\fR(1)\n")
        .arg(LINTROPE_VERSION);
}
