// The command tables and what is made of them, in the process: lines read into the typed
// record, the rules between options, and help, manual pages and completions that name
// every option a command takes.

#include "command_line.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "completion.h"
#include "help_text.h"
#include "manual.h"

namespace {

// Drives ReadCommandLine and the texts generated from the command table without starting a
// program. Words go in as the UTF-8 byte arrays a program would receive, and the command
// definition for a program and subcommand turns them into a CommandLine record. An empty answer
// means the line was accepted, so the filled record can be checked; otherwise the answer is the
// problem text, compared word for word. The table tests then walk the definitions themselves and
// look for option and command names in help, manual page and completions.
std::vector<QByteArray> Args(const QStringList& words) {
    std::vector<QByteArray> args;
    for (const QString& word : words) args.push_back(word.toUtf8());
    return args;
}

// A null name is looked up as the empty string, which is how the programs without subcommands are
// found. An unknown command records a failure and returns a text of its own instead of reading
// through a null pointer, so the remaining cases still run.
QString Read(const char* program, const char* name, const QStringList& words, CommandLine& line) {
    const CommandDef* command = FindCommand(program, name ? name : "");
    EXPECT_NE(command, nullptr) << program << " " << (name ? name : "");
    return command ? ReadCommandLine(*command, Args(words), line) : QString("no such command");
}

TEST(CommandLine, OptionsFillTheRecordAndOperandsKeepTheirBytes) {
    CommandLine line;
    // Fatal on purpose: the field checks below mean nothing if the line was refused. The words mix
    // the forms a value can take: attached to a short option, after an equals sign, and as a word
    // of its own.
    ASSERT_EQ(
        Read("lintrope-warp", nullptr, {"-a1.5",     "--area=whole", "--lines",  "polar",
                                        "--frames",  "12",           "--range",  "2-5",
                                        "--quality", "80",           "--chroma", "444",
                                        "--strip",   "--threads",    "3",        "--max-megapixels",
                                        "50",        "--",           "-t.wtp",   "in.png",
                                        "f_%02d.png"},
             line),
        "");
    // One option can fill differently named fields: --area whole sets a flag, and --range 2-5 is
    // split into first = 2 and last = 5. The value of -a is still text here.
    const JobOptions& o = line.opt;
    EXPECT_EQ(o.a, "1.5");
    EXPECT_TRUE(o.wholeArea);
    EXPECT_EQ(o.motion, LineMotion::Polar);
    EXPECT_EQ(o.frames, 12);
    EXPECT_EQ(o.first, 2);
    EXPECT_EQ(o.last, 5);
    EXPECT_EQ(o.quality, 80);
    EXPECT_EQ(o.chroma, ChromaSampling::Full444);
    EXPECT_TRUE(o.strip);
    EXPECT_EQ(o.threads, 3);
    EXPECT_EQ(o.maxMegapixels, 50);
    // Words after -- are operands even with a leading dash, so -t.wtp is not read as an option.
    // The count is asserted first because the next line indexes the vector.
    ASSERT_EQ(line.operands.size(), 3u);
    EXPECT_EQ(line.operands[0], "-t.wtp");
}

TEST(CommandLine, RulesAndValuesAreUsageErrors) {
    // An empty problem marks a line that must be accepted; these sit beside refused neighbours to
    // show where a rule ends, as --fit with --area whole against --area view. The size
    // 1048576x1048576 is 2^40 pixels, a product that would wrap to 0 in 32 bits and slip under the
    // limit.
    const struct {
        const char* program;
        const char* name;
        QStringList words;
        QString problem;
    } cases[] = {
        {"lintrope-warp", nullptr, {"--keep-a", "a", "b", "c"}, "--keep-a is only used with --fit"},
        {"lintrope-warp",
         nullptr,
         {"--fit", "--area", "view", "a", "b", "c"},
         "--fit scales the template onto the whole picture: not with --area view"},
        {"lintrope-warp", nullptr, {"--fit", "--area", "whole", "a", "b", "c"}, ""},
        {"lintrope-warp",
         nullptr,
         {"--hold", "2", "a", "b", "c"},
         "--hold is only used with --frames"},
        {"lintrope-warp",
         nullptr,
         {"--frames", "3", "--fold-mask", "m.png", "a", "b", "%d.png"},
         "--fold-mask goes with one warp: not with --frames"},
        {"lintrope-morph",
         nullptr,
         {"--save-template", "f.wtp", "a", "b", "c", "d"},
         "--save-template is only used with --faces"},
        {"lintrope-morph", nullptr, {"--faces", "a", "b", "c"}, ""},
        {"lintrope-morph",
         nullptr,
         {"--faces", "t", "a", "b", "c"},
         "expected INPUT0 INPUT1 OUTPUT, got 4 file names"},
        {"lintrope-morph",
         nullptr,
         {"--ease", "cubic", "a", "b", "c", "d"},
         "--ease takes linear or smooth"},
        {"lintrope-template", "check", {"--threads", "1", "t.wtp"}, ""},
        {"lintrope-template",
         "check",
         {"--fold-mask", "x.png", "t.wtp"},
         "unknown option --fold-mask"},
        {"lintrope-template",
         "check",
         {"--size", "1048576x1048576", "t.wtp"},
         "--size 1048576x1048576 is larger than the 268 megapixels a picture may have"},
        {"lintrope-template",
         "map",
         {"--size", "10x10", "--fit", "t.wtp", "o.flo"},
         "--size gives the work area: not with --fit, which takes a picture's"},
        {"lintrope-template",
         "build",
         {"a", "b", "c"},
         "expected [TEXT|-] OUTPUT, got 3 file names"},
        {"lintrope-template",
         "faces",
         {"--list", "--face", "2", "p.jpg"},
         "--list goes not with --face"},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh record, so no option carries over from the case before.
        CommandLine line;
        EXPECT_EQ(Read(c.program, c.name, c.words, line), c.problem)
            << c.words.join(' ').toStdString();
    }
}

// The unknown option after -h is not reported, because reading stops at -h.
TEST(CommandLine, HelpEndsTheLineBeforeAnythingWrongAfterIt) {
    CommandLine line;
    EXPECT_EQ(Read("lintrope-template", "build", {"a", "-h", "--no-such"}, line), "");
    EXPECT_TRUE(line.opt.help);
}

// Every option a command takes is in its help, its manual page and its completion: they
// are all made from the one table, and this holds them to it.
TEST(CommandTables, HelpManualAndCompletionsNameEveryOption) {
    // Each script is one text for all commands, so both are made once; help and manual page are
    // made per command.
    const QString bash = BashCompletion(), zsh = ZshCompletion();
    for (const CommandDef& command : Commands()) {
        // An entry with neither a name nor operands stands for a program as a whole, and its help
        // comes from ProgramHelp.
        const QString help =
            command.name || command.operands.size() ? HelpText(command) : ProgramHelp(command);
        const QString page = ManPage(command);
        for (const OptionDef* option : OptionsOf(command)) {
            const QString name = OptionName(*option);
            const std::string where = (CommandTitle(command) + " " + name).toStdString();
            EXPECT_TRUE(help.contains(OptionLabel(*option))) << where;
            // QString::replace changes the string in place, so it works on a copy; the plain name
            // is needed again below. In the page a hyphen is written with a backslash before it.
            QString roffName = name;
            EXPECT_TRUE(page.contains(roffName.replace("-", "\\-"))) << where;
            // The name must end at a space or quote, so that --threads does not count as --t. The
            // three forms are a name inside a list, at its start and at its end.
            EXPECT_TRUE(bash.contains(" " + name + " ") || bash.contains("'" + name + " ") ||
                        bash.contains(" " + name + "'"))
                << where;
            EXPECT_TRUE(zsh.contains("'" + name) || zsh.contains("," + name) ||
                        zsh.contains(name + "["))
                << where;
        }
    }
}

TEST(CommandTables, EveryCommandOfTheTemplateToolIsListedInItsHelp) {
    const QString help = ProgramHelp(*FindCommand("lintrope-template"));
    // The expected line is two spaces, the name and the first synopsis, so every command of this
    // tool needs at least one synopsis for front() to be valid.
    for (const CommandDef* command : CommandsOf("lintrope-template"))
        EXPECT_TRUE(help.contains(QString("  %1 %2").arg(command->name, command->synopsis.front())))
            << command->name;
}

}  // namespace
