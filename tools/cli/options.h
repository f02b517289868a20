#pragma once
// Command lines in the GNU form: short options (-q, -a 1), long ones (--quality 90 or
// --quality=90), and -- to end them. Every other argument is a positional one, kept as
// the bytes the system passed.

#include <QByteArray>
#include <QString>
#include <functional>
#include <string>
#include <vector>

struct OptionSpec {
    char shortName = 0;       // 0: none
    const char* longName{};   // nullptr: none
    bool takesValue = false;
    // Called with the value (empty for a flag); returns an empty string when the value is
    // taken, else what was wrong with it ("--quality takes a whole number from 0 to 100").
    std::function<QString(const std::string& value)> take;
};

struct ParsedLine {
    std::vector<QByteArray> positional;
    QString problem;  // empty when the line was read
};

// Reads argv[1..argc) against specs. Stops at the first problem.
ParsedLine ParseOptions(int argc, char** argv, const std::vector<OptionSpec>& specs);
