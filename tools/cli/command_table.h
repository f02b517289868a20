#pragma once
// Every command-line program, and every command of lintrope-template, described once:
// its operands, its options in groups, and the rules between them. Parsing, --help, the
// manual pages and the shell completions are all made from these tables, so that they
// cannot disagree.

#include <QString>
#include <string_view>
#include <vector>

#include "job_options.h"

// What a value or an operand is, for the completions: a word from a list, or a file of a kind.
enum class ValueKind { None, Word, Number, Choice, Picture, Template, Text, Map, File, Folder };

struct OptionDef {
    char shortName = 0;               // 0: none
    const char* longName = nullptr;   // nullptr: none
    const char* valueName = nullptr;  // nullptr: a flag
    ValueKind kind = ValueKind::None;
    const char* choices = nullptr;  // for Choice: the words, space-separated
    const char* help = "";          // lines separated by \n
    // Fills the typed record from the value (empty for a flag); what was wrong, or empty.
    QString (*fill)(JobOptions& opt, std::string_view value) = nullptr;
};

struct OptionGroup {
    const char* title;
    std::vector<OptionDef> options;
};

struct OperandDef {
    const char* name;  // as usage shows it: "TEMPLATE", "[PICTURE]"
    ValueKind kind;
    bool optional = false;
    const char* absentWith = nullptr;  // an option that takes this operand's place
};

// "option" may be "--area=view": the rule holds when the option has that value.
enum class RuleKind {
    OnlyWith,  // the first option is used only with the second
    Excludes,  // not both
};

struct RuleDef {
    RuleKind kind;
    const char* option;
    const char* other;
    const char* why = nullptr;  // the text after "OPTION ... : ", if the plain one says too little
};

struct CommandDef {
    const char* program;                // "lintrope-warp"
    const char* name;                   // a command of lintrope-template, or nullptr for a program
    const char* summary;                // one line, for lists and the manual's NAME
    std::vector<const char*> synopsis;  // each form, after the program and command names
    const char* description;            // paragraphs, lines separated by \n
    std::vector<OperandDef> operands;   // the last one may repeat its predecessors' roles
    std::vector<const OptionGroup*> groups;
    std::vector<RuleDef> rules;
    std::vector<int> exits;          // the statuses it can end with
    const char* examples = nullptr;  // lines of shell
    const char* ends = nullptr;      // a last paragraph, after the options
};

// The programs and then the commands of lintrope-template, in the order help lists them.
const std::vector<CommandDef>& Commands();
// nullptr when there is none.
const CommandDef* FindCommand(std::string_view program, std::string_view name = {});
// The commands of a program with commands (lintrope-template), in order.
std::vector<const CommandDef*> CommandsOf(std::string_view program);

// "lintrope-template check" or "lintrope-warp".
QString CommandTitle(const CommandDef& command);

// What each exit status means, as help and the manuals say it.
const char* ExitMeaning(int status);

// Every option of a command, in the order of its groups.
std::vector<const OptionDef*> OptionsOf(const CommandDef& command);
// "-f, --format F" as help lists it.
QString OptionLabel(const OptionDef& option);
// "--format" or "-a": the name the rules and messages use.
QString OptionName(const OptionDef& option);
