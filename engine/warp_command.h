#pragma once
// What the window's Run and the command-line warp both do before a warp: read the
// parameters and check them and the pairs.

#include <string>

#include "geometry.h"
#include "warp.h"

inline constexpr const char* MsgANotPositive = "The parameter 'a' must be >0.";
inline constexpr const char* MsgAllSingular = "All pairs are singular.";
inline constexpr const char* MsgWarping = "Warping in progress...";
inline constexpr const char* MsgDone = "Done.";
inline constexpr const char* MsgDoneSingular = "Done with singular pairs.";

// The parameters' texts when a run names none.
inline constexpr const char* DefaultParamA = "0.001";
inline constexpr const char* DefaultParamB = "2";
inline constexpr const char* DefaultParamP = "0.5";

enum class ParamStatus { Ok, OutOfRange, ANotPositive };

struct ParamCheck {
    ParamStatus status = ParamStatus::Ok;
    char letter = 'a';  // the parameter the status is about
};

// Parses a, b and p (each from a copy of its text) into params, all three before any
// check. a is checked first (within the double range, then greater than 0), then b
// and p must lie within the double range.
ParamCheck ParseWarpParams(const std::string& a, const std::string& b, const std::string& p,
                           WarpParams& params);

// The error text for a refused check, empty for Ok.
std::string ParamMessage(const ParamCheck& check);

struct PairScan {
    bool anyUsable = false;    // both lines have a length above 0
    bool anySingular = false;  // a line of length 0
};

PairScan ScanPairs(const LinePair* pairs, int count);
