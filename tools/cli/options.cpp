/*
 * Sorts argv into options and positional words by a table of specs, and hands each option's value
 * to its take function. A message from take, or from the parser itself, lands in line.problem and
 * ends the loop, so the first mistake is the one reported and an empty problem means success.
 */
#include "options.h"

#include <QFile>
#include <cstring>

namespace {
// Names must match in full; a shortened --qual finds nothing and gives a null pointer.
const OptionSpec* FindLong(const std::vector<OptionSpec>& specs, const std::string& name) {
    for (const OptionSpec& s : specs)
        if (s.longName && name == s.longName) return &s;
    return nullptr;
}
const OptionSpec* FindShort(const std::vector<OptionSpec>& specs, char name) {
    for (const OptionSpec& s : specs)
        if (s.shortName && s.shortName == name) return &s;
    return nullptr;
}
QString Shown(const std::string& text) {
    return QFile::decodeName(QByteArray::fromStdString(text));
}
}  // namespace

ParsedLine ParseOptions(int argc, char** argv, const std::vector<OptionSpec>& specs) {
    ParsedLine line;
    bool optionsEnded = false;
    for (int i = 1; i < argc && line.problem.isEmpty(); ++i) {
        const std::string arg = argv[i];
        // A lone - is too short to be an option and counts as a positional word, as does a word
        // after --.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            line.positional.emplace_back(argv[i]);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const bool isLong = arg[1] == '-';
        std::string name = isLong ? arg.substr(2) : arg.substr(1, 1);
        std::string value;
        bool valueGiven = false;
        if (isLong) {
            // Cut at the first =, so --t=0.5 gives t and 0.5, and --t= gives an empty value that
            // still counts as given.
            if (const std::size_t eq = name.find('='); eq != std::string::npos) {
                value = name.substr(eq + 1);
                name.resize(eq);
                valueGiven = true;
            }
        } else if (arg.size() > 2) {
            value = arg.substr(2);  // -a1 as -a 1
            valueGiven = true;
        }
        const OptionSpec* spec = isLong ? FindLong(specs, name) : FindShort(specs, name[0]);
        const QString shownName = Shown(isLong ? "--" + name : "-" + name);
        // Short options cannot be joined: -qh reads as -q with the value h and is refused.
        if (!spec || (!isLong && valueGiven && !spec->takesValue)) {
            line.problem = "unknown option " + Shown(arg);
            continue;
        }
        if (spec->takesValue && !valueGiven) {
            if (i + 1 >= argc) {
                line.problem = shownName + " needs a value";
                continue;
            }
            // The next word is taken whatever it starts with, so -a -1 passes -1 on.
            value = argv[++i];
        } else if (!spec->takesValue && valueGiven) {
            line.problem = shownName + " takes no value";
            continue;
        }
        line.problem = spec->take(value);
    }
    return line;
}
