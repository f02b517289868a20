/*
 * Turns a program's arguments into a CommandLine by the command's own definitions of options,
 * rules and operands. ReadCommandLine walks the arguments once, sending options through ReadOption
 * and Take into line.opt and collecting the others as operands. Rules and the operand count wait
 * until the walk is over, since both depend on the whole line. A problem travels back as text, and
 * an empty string means success.
 */
#include "command_line.h"

#include <QFile>
#include <QStringList>
#include <string>

namespace {

QString Shown(const std::string& text) {
    return QFile::decodeName(QByteArray::fromStdString(text));
}

const OptionDef* FindOption(const std::vector<const OptionDef*>& options, const std::string& name,
                            bool isLong) {
    for (const OptionDef* option : options)
        if (isLong ? option->longName && name == option->longName
                   : option->shortName && name.size() == 1 && name[0] == option->shortName)
            return option;
    return nullptr;
}

// One option and its value into the record, the option kept as given for the rules.
QString Take(const OptionDef& option, const std::string& value, JobOptions& opt) {
    // Recorded under OptionName, not the spelling typed, so the short and long forms of an option
    // count as the same one for the rules.
    opt.given.emplace_back(OptionName(option).toStdString(), value);
    return option.fill(opt, value);
}

// Whether the line gave the rule's side: "--area=view" asks for that value too.
bool Holds(const JobOptions& opt, const std::string& side) {
    const std::size_t eq = side.find('=');
    const std::string name = side.substr(0, eq);
    // Searched from the end, so the last of repeated options decides: after --area=view
    // --area=all, the side "--area=view" does not hold, while plain "--area" does.
    for (auto it = opt.given.rbegin(); it != opt.given.rend(); ++it)
        if (it->first == name) return eq == std::string::npos || it->second == side.substr(eq + 1);
    return false;
}

QString Plain(const char* side) {
    QString text(side);
    return text.replace('=', ' ');
}

QString BrokenRule(const CommandDef& command, const JobOptions& opt) {
    for (const RuleDef& rule : command.rules) {
        const bool first = Holds(opt, rule.option), second = Holds(opt, rule.other);
        // OnlyWith is broken by the first side without the second; the other kind is broken by
        // both together.
        const bool broken = rule.kind == RuleKind::OnlyWith ? first && !second : first && second;
        if (!broken) continue;
        if (rule.why) return rule.why;
        return rule.kind == RuleKind::OnlyWith
                   ? QString("%1 is only used with %2").arg(Plain(rule.option), Plain(rule.other))
                   : QString("%1 goes not with %2").arg(Plain(rule.option), Plain(rule.other));
    }
    return {};
}

QString CountProblem(const CommandDef& command, const JobOptions& opt, std::size_t count) {
    std::size_t least = 0, most = 0;
    for (const OperandDef& operand : command.operands) {
        // An operand ruled out by a given option counts towards neither bound. Two required
        // operands and an optional one accept 2 or 3 names; if an option rules out one of the
        // required two, 1 or 2.
        if (operand.absentWith && opt.Given(operand.absentWith)) continue;
        least += operand.optional ? 0 : 1;
        ++most;
    }
    if (count >= least && count <= most) return {};
    return QString("expected %1, got %2 file name%3")
        .arg(OperandNames(command, &opt))
        .arg(count)
        .arg(count == 1 ? "" : "s");
}

// One argument that starts with '-': the option it names and its value, taken from the
// next argument when it needs one (at points past it).
QString ReadOption(const std::vector<const OptionDef*>& options,
                   const std::vector<QByteArray>& args, std::size_t& at, JobOptions& opt) {
    const std::string arg = args[at].toStdString();
    // arg[1] exists because ReadCommandLine passes on only arguments of at least two bytes.
    const bool isLong = arg[1] == '-';
    std::string name = isLong ? arg.substr(2) : arg.substr(1, 1);
    std::string value;
    bool valueGiven = false;
    if (isLong) {
        // Split at the first '=', so "--name=a=b" has the value "a=b", and "--name=" gives an
        // empty value that still counts as given.
        if (const std::size_t eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
            valueGiven = true;
        }
    } else if (arg.size() > 2) {
        value = arg.substr(2);  // -a1 as -a 1
        valueGiven = true;
    }
    const OptionDef* option = FindOption(options, name, isLong);
    const bool takesValue = option && option->valueName;
    // Short options cannot be bundled: in "-ab", b is the value of a, and if a takes none the
    // whole argument is unknown.
    if (!option || (!isLong && valueGiven && !takesValue)) return "unknown option " + Shown(arg);
    const QString shownName = Shown(isLong ? "--" + name : "-" + name);
    if (takesValue && !valueGiven) {
        if (at + 1 >= args.size()) return shownName + " needs a value";
        // The next argument is taken as it stands, even when it begins with '-'. Moving at forward
        // keeps the caller's loop from reading it again.
        value = args[++at].toStdString();
    } else if (!takesValue && valueGiven) {
        return shownName + " takes no value";
    }
    return Take(*option, value, opt);
}

}  // namespace

bool JobOptions::Given(const std::string& name) const {
    return Holds(*this, name);
}

// Without opt, all operands are listed, including those an option could rule out.
QString OperandNames(const CommandDef& command, const JobOptions* opt) {
    QStringList names;
    for (const OperandDef& operand : command.operands)
        if (!(operand.absentWith && opt && opt->Given(operand.absentWith)))
            names << (operand.optional ? QString("[%1]").arg(operand.name) : QString(operand.name));
    return names.join(' ');
}

QString ReadCommandLine(const CommandDef& command, const std::vector<QByteArray>& args,
                        CommandLine& line) {
    // Only the address is kept, so command must outlive line.
    line.command = &command;
    const std::vector<const OptionDef*> options = OptionsOf(command);
    bool optionsEnded = false;
    for (std::size_t at = 0; at < args.size(); ++at) {
        const QByteArray& arg = args[at];
        // An empty argument and a lone "-" are operands, as is everything after "--".
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            line.operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const QString problem = ReadOption(options, args, at, line.opt);
        // Tested before the problem, so help or version ends the reading at once, with no rule or
        // count check.
        if (line.opt.help || line.opt.version) return {};
        if (!problem.isEmpty()) return problem;
    }
    if (QString problem = BrokenRule(command, line.opt); !problem.isEmpty()) return problem;
    return CountProblem(command, line.opt, line.operands.size());
}
