/*
 * Checks how three typed warp parameters become numbers or a refusal with its message, and how a
 * list of line pairs is scanned for usable and singular ones. The parameter cases run from a table
 * through one test body; the values themselves are checked in a test of their own.
 */
#include "warp_command.h"

#include <gtest/gtest.h>

#include <cmath>

// For an accepted case the letter is not compared and the message must be empty.
struct ParamCase {
    const char *a, *b, *p;
    ParamStatus status;
    char letter;
    std::string message;
};

class ParseWarpParamsTest : public testing::TestWithParam<ParamCase> {};

TEST_P(ParseWarpParamsTest, RefusesWhatCannotBeUsed) {
    const ParamCase c = GetParam();
    // No case parses to -9, so a value still at -9 afterwards was not stored.
    WarpParams params{-9, -9, -9};
    const ParamCheck check = ParseWarpParams(c.a, c.b, c.p, params);
    EXPECT_EQ(check.status, c.status) << c.a << " " << c.b << " " << c.p;
    if (c.status != ParamStatus::Ok) {
        EXPECT_EQ(check.letter, c.letter);
    }
    EXPECT_EQ(ParamMessage(check), c.message);
    EXPECT_NE(params.p, -9) << "all three are stored before any check";
}

const std::string ANot = "The parameter 'a' must be >0.";

// The order of the checks shows where two apply: "-1e309" is out of range before it is negative,
// and a zero a is refused before b's "1e400" is looked at. "1e-400" underflows to 0 and so is not
// positive, while the exponent of "1e-99999999999" is itself out of range. Only a must be
// positive: b = 0 and p = -3 pass.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseWarpParamsTest,
    testing::Values(ParamCase{"0.001", "2", "0.5", ParamStatus::Ok, 'a', ""},
                    ParamCase{"1,5", "0", "-3", ParamStatus::Ok, 'a', ""},
                    ParamCase{"0", "2", "0.5", ParamStatus::ANotPositive, 'a', ANot},
                    ParamCase{"-1", "2", "0.5", ParamStatus::ANotPositive, 'a', ANot},
                    ParamCase{"abc", "2", "0.5", ParamStatus::ANotPositive, 'a', ANot},
                    ParamCase{"-", "2", "0.5", ParamStatus::ANotPositive, 'a', ANot},
                    ParamCase{"", "2", "0.5", ParamStatus::ANotPositive, 'a', ANot},
                    ParamCase{"1e-400", "2", "0.5", ParamStatus::ANotPositive, 'a', ANot},
                    ParamCase{"1e309", "2", "0.5", ParamStatus::OutOfRange, 'a',
                              "The parameter 'a' is out of range."},
                    ParamCase{"-1e309", "2", "0.5", ParamStatus::OutOfRange, 'a',
                              "The parameter 'a' is out of range."},
                    ParamCase{"0", "1e400", "0.5", ParamStatus::ANotPositive, 'a', ANot},
                    ParamCase{"1", "1e400", "0.5", ParamStatus::OutOfRange, 'b',
                              "The parameter 'b' is out of range."},
                    ParamCase{"1", "2", "1e-99999999999", ParamStatus::OutOfRange, 'p',
                              "The parameter 'p' is out of range."}));

TEST(ParseWarpParams, ValuesAreParsed) {
    WarpParams params;
    ParseWarpParams("1,5", "-.5", "2.5E2", params);
    EXPECT_EQ(params.a, 15);
    EXPECT_EQ(params.b, -0.5);
    EXPECT_EQ(params.p, 250);
}

TEST(ScanPairs, UsableAndSingular) {
    // A pair is singular when either of its lines has both ends on one point; the two copies below
    // collapse one line each.
    const LinePair usable{FeatureLine(0, ViewId::None, {0, 0}, {5, 0}, 0, 0),
                          FeatureLine(0, ViewId::None, {1, 1}, {5, 3}, 0, 0)};
    LinePair targetPoint = usable;
    targetPoint.target.q = targetPoint.target.p;
    LinePair sourcePoint = usable;
    sourcePoint.source.p = sourcePoint.source.q;
    struct Case {
        std::vector<LinePair> pairs;
        bool anyUsable, anySingular;
    };
    // The two flags are independent: a mixed list sets both, and an empty one sets neither.
    const Case cases[] = {{{}, false, false},
                          {{targetPoint}, false, true},
                          {{sourcePoint, targetPoint}, false, true},
                          {{targetPoint, usable}, true, true},
                          {{usable, usable}, true, false}};
    for (const Case& c : cases) {
        const PairScan scan = ScanPairs(c.pairs.data(), static_cast<int>(c.pairs.size()));
        EXPECT_EQ(scan.anyUsable, c.anyUsable) << c.pairs.size();
        EXPECT_EQ(scan.anySingular, c.anySingular) << c.pairs.size();
    }
}
