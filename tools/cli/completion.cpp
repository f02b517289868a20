/*
 * Writes the bash and zsh completion scripts as text, from the same tables that parsing uses. For
 * each command with operands, both scripts get one shell function, named by BashName(), that
 * completes its options, their values and its operands by position. A dispatcher written out by
 * hand then picks the function for lintrope-template's command from the word typed, so its way of
 * forming the name must agree with BashName(). The value helpers turn a ValueKind into the shell
 * code that offers words, files or nothing.
 */
#include "completion.h"

#include <QStringList>

#include "command_table.h"

namespace {

// The bash glob of a file kind; empty for any file.
QString Glob(ValueKind kind) {
    // Extensions only, in the form that bash-completion's _filedir takes. Pictures include mp4 and
    // webm because an output operand of this kind may also name a video.
    switch (kind) {
        case ValueKind::Template:
            return "wtp";
        case ValueKind::Picture:
            return "bmp|png|jpg|jpeg|tif|tiff|webp|gif|mp4|webm";
        case ValueKind::Map:
            return "flo|pfm";
        default:
            return {};
    }
}

bool IsFile(ValueKind kind) {
    return kind == ValueKind::Template || kind == ValueKind::Picture || kind == ValueKind::Map ||
           kind == ValueKind::Text || kind == ValueKind::File || kind == ValueKind::Folder;
}

// "lintrope-template dump" becomes _lintrope_template_dump. The dispatchers append the typed
// command word unchanged, so a command's name must not contain '-', which would become '_' here
// but not there.
QString BashName(const QString& title) {
    QString name = "_" + title;
    return name.replace('-', '_').replace(' ', '_');
}

// What completing a value of kind does, as a bash statement.
QString BashValue(ValueKind kind, const char* choices) {
    if (kind == ValueKind::Choice)
        return QString("COMPREPLY=($(compgen -W '%1' -- \"$cur\"))").arg(choices);
    if (!IsFile(kind)) return "COMPREPLY=()";
    const QString glob = Glob(kind);
    return glob.isEmpty() ? "_lintrope_files" : "_lintrope_files '" + glob + "'";
}

// firstWord is the index in COMP_WORDS where options and operands start: 1 for a program, 2 after
// a command's word. For "lintrope-template scale --to 640x480 a.wtp" and Tab, the count starts at
// --to, skips its value, and reaches n = 1 with a.wtp, so arm 1, OUTPUT, completes the next word.
QString BashFunction(const CommandDef& command, int firstWord) {
    QString valued, words, cases;
    for (const OptionDef* option : OptionsOf(command)) {
        QStringList names;
        if (option->shortName) names << QString("-") + option->shortName;
        if (option->longName) names << QString("--") + option->longName;
        words += " " + names.join(' ');
        // Flags stop here: if they were in valued, the script would skip the word after them and
        // miscount the operands.
        if (!option->valueName) continue;
        valued += " " + names.join(' ');
        cases += QString("        %1) %2; return ;;\n")
                     .arg(names.join('|'), BashValue(option->kind, option->choices));
    }
    QString operands;
    for (std::size_t i = 0; i < command.operands.size(); ++i)
        operands +=
            QString("        %1) %2 ;;\n").arg(i).arg(BashValue(command.operands[i].kind, nullptr));
    // The arg() calls run in order and each fills the lowest markers left: %1 to %3, then %4, then
    // %5 and %6. Text put in early is scanned again by the later calls, so names and choices must
    // not contain a % followed by a digit. With no valued options, "--" fills %5, since a case arm
    // without a pattern is a syntax error. A lone - fails -?* and counts as an operand.
    return QString(
               "%1() {\n"
               "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
               "    case $prev in\n%2    esac\n"
               "    if [[ $cur == -* ]]; then\n"
               "        COMPREPLY=($(compgen -W '%3' -- \"$cur\"))\n"
               "        return\n"
               "    fi\n"
               "    local n=0 i skip=0\n"
               "    for ((i = %4; i < COMP_CWORD; i++)); do\n"
               "        if ((skip)); then skip=0; continue; fi\n"
               "        case ${COMP_WORDS[i]} in\n"
               "            --*=*) ;;\n"
               "            %5) skip=1 ;;\n"
               "            -?*) ;;\n"
               "            *) ((n++)) ;;\n"
               "        esac\n"
               "    done\n"
               "    case $n in\n%6        *) COMPREPLY=() ;;\n    esac\n"
               "}\n")
        .arg(BashName(CommandTitle(command)), cases, words.trimmed())
        .arg(firstWord)
        .arg(valued.isEmpty() ? QString("--") : valued.trimmed().replace(' ', '|'), operands);
}

// Keeps the first line only. Backslashes are doubled first, or the one added for a quote would be
// doubled too. Brackets and colons delimit the parts of an _arguments spec, so they are swapped
// for harmless characters: "[a]: b" becomes "(a); b".
QString Zsh(const QString& text) {
    QString out = text.section('\n', 0, 0);
    return out.replace('\\', "\\\\")
        .replace('\'', "'\\''")
        .replace('[', '(')
        .replace(']', ')')
        .replace(':', ';');
}

QString ZshAction(ValueKind kind, const char* choices) {
    if (kind == ValueKind::Choice) return QString("(%1)").arg(choices);
    if (kind == ValueKind::Template) return "_files -g '*.(wtp|WTP)'";
    if (kind == ValueKind::Map) return "_files -g '*.(flo|pfm)'";
    return IsFile(kind) ? "_files" : " ";
}

QString ZshSpecs(const CommandDef& command) {
    QString specs;
    for (const OptionDef* option : OptionsOf(command)) {
        QStringList names;
        if (option->shortName) names << QString("-") + option->shortName;
        if (option->longName)
            names << QString("--") + option->longName + (option->valueName ? "=" : "");
        const QString value = option->valueName
                                  ? QString(":%1:%2").arg(Zsh(option->valueName),
                                                          ZshAction(option->kind, option->choices))
                                  : QString();
        const QString help = Zsh(option->help);
        // For two names the braces stand outside the quotes, so zsh expands them into two specs.
        // The list in parentheses stops one name being offered after the other; it takes bare
        // names, hence the removal of '='.
        const QString spec =
            names.size() == 1 ? QString("'%1[%2]%3'").arg(names.front(), help, value)
                              : QString("'(%1)'{%2}'[%3]%4'")
                                    .arg(names.join(' ').remove('='), names.join(','), help, value);
        specs += "        " + spec + " \\\n";
    }
    for (std::size_t i = 0; i < command.operands.size(); ++i) {
        const OperandDef& operand = command.operands[i];
        specs += QString("        '%1%2:%3:%4' \\\n")
                     .arg(operand.optional ? ":" : "")
                     .arg(i + 1)
                     .arg(Zsh(operand.name), ZshAction(operand.kind, nullptr));
    }
    return specs;
}

}  // namespace

QString BashCompletion() {
    QString script =
        "# bash completion for lintrope-warp, lintrope-morph and lintrope-template\n"
        "_lintrope_files() {\n"
        "    local cur=${COMP_WORDS[COMP_CWORD]}\n"
        "    if declare -F _filedir >/dev/null; then _filedir \"$@\"; return; fi\n"
        "    COMPREPLY=($(compgen -f -- \"${COMP_WORDS[COMP_CWORD]}\"))\n"
        "}\n";
    QStringList subcommands;
    for (const CommandDef& command : Commands()) {
        if (command.name) subcommands << command.name;
        // lintrope-template's own entry has no operands and is passed over, because its function
        // is the dispatcher below.
        if (!command.name && !command.operands.empty()) script += BashFunction(command, 1);
        if (command.name) script += BashFunction(command, 2);
    }
    script +=
        QString(
            "_lintrope_template() {\n"
            "    if ((COMP_CWORD == 1)); then\n"
            "        COMPREPLY=($(compgen -W '%1 help --help --version' -- "
            "\"${COMP_WORDS[1]}\"))\n"
            "        return\n"
            "    fi\n"
            "    case ${COMP_WORDS[1]} in\n"
            "        %2) \"_lintrope_template_${COMP_WORDS[1]}\" ;;\n"
            "        help) COMPREPLY=($(compgen -W '%1' -- \"${COMP_WORDS[COMP_CWORD]}\")) ;;\n"
            "    esac\n"
            "}\n")
            .arg(subcommands.join(' '), subcommands.join('|'));
    // Programs are named by hand here, as in the zsh script's first line and its closing case: a
    // new program has to be added to all three.
    script +=
        "complete -F _lintrope_warp lintrope-warp\n"
        "complete -F _lintrope_morph lintrope-morph\n"
        "complete -F _lintrope_template lintrope-template\n";
    return script;
}

QString ZshCompletion() {
    // compinit reads the #compdef tag from the file's first line, so nothing may come before it.
    QString script = "#compdef lintrope-warp lintrope-morph lintrope-template\n\n";
    QStringList subcommands;
    for (const CommandDef& command : Commands()) {
        if (command.name) subcommands << QString("'%1:%2'").arg(command.name, Zsh(command.summary));
        if (!command.name && command.operands.empty()) continue;
        script += BashName(CommandTitle(command)) + "() {\n    _arguments -s -S \\\n" +
                  ZshSpecs(command) + "        '*::'\n}\n\n";
    }
    // zsh counts words from 1, so the command is word 2. Shifting drops the program's name and
    // leaves the command in its place, so _arguments counts operands after it. An unknown command
    // has no function, and nothing is called.
    script += QString(
                  "_lintrope_template() {\n"
                  "    if ((CURRENT == 2)); then\n"
                  "        local -a commands=(%1)\n"
                  "        _describe command commands\n"
                  "        return\n"
                  "    fi\n"
                  "    local name=_lintrope_template_${words[2]}\n"
                  "    shift words; ((CURRENT--))\n"
                  "    (( $+functions[$name] )) && $name\n"
                  "}\n\n"
                  "case $service in\n"
                  "    lintrope-warp) _lintrope_warp \"$@\" ;;\n"
                  "    lintrope-morph) _lintrope_morph \"$@\" ;;\n"
                  "    lintrope-template) _lintrope_template \"$@\" ;;\n"
                  "esac\n")
                  .arg(subcommands.join(' '));
    return script;
}
