/*
 * Turns the three parameter texts into numbers and a verdict, words that verdict for the user, and
 * scans line pairs for zero lengths. ParseWarpParams returns the ParamCheck that ParamMessage
 * turns into text. ScanPairs works apart from both, and nothing is kept between calls.
 */
#include "warp_command.h"

#include <cmath>
#include <vector>

#include "parse_real.h"

namespace {
double ParseCopy(const std::string& text, bool& outOfRange) {
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back('\0');
    const double value = ParseReal(copy.data(), &outOfRange);
    // Catches infinities and NaN whatever ParseReal reported, so a NaN for a is refused as out of
    // range before the test against 0.
    if (!std::isfinite(value)) outOfRange = true;
    return value;
}
}  // namespace

ParamCheck ParseWarpParams(const std::string& a, const std::string& b, const std::string& p,
                           WarpParams& params) {
    bool range[3] = {false, false, false};
    params.a = ParseCopy(a, range[0]);
    params.b = ParseCopy(b, range[1]);
    params.p = ParseCopy(p, range[2]);
    if (range[0]) return {ParamStatus::OutOfRange, 'a'};
    if (!(params.a > 0)) return {ParamStatus::ANotPositive, 'a'};
    if (range[1]) return {ParamStatus::OutOfRange, 'b'};
    if (range[2]) return {ParamStatus::OutOfRange, 'p'};
    return {};
}

std::string ParamMessage(const ParamCheck& check) {
    switch (check.status) {
        case ParamStatus::OutOfRange:
            return std::string("The parameter '") + check.letter + "' is out of range.";
        case ParamStatus::ANotPositive:
            return MsgANotPositive;
        case ParamStatus::Ok:
            break;
    }
    return {};
}

PairScan ScanPairs(const LinePair* pairs, int count) {
    PairScan scan;
    for (int i = 0; i < count; ++i) {
        const double source = LineLength(pairs[i].source);
        const double target = LineLength(pairs[i].target);
        if (source > 0 && target > 0) scan.anyUsable = true;
        // One pair cannot set both flags, but a list can; an empty list sets neither.
        if (source == 0 || target == 0) scan.anySingular = true;
    }
    return scan;
}
