/*
 * Checks two C-string helpers and a lenient number parser. Texts to be measured or parsed are
 * first copied into writable, terminated buffers, because a text longer than 255 characters is cut
 * in place. Parsed values are compared exactly, and a separate flag tells an out-of-range number
 * from one that underflows to zero.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cstring_util.h"
#include "parse_real.h"

namespace {
// String literals must not be written to, so the functions that cut their text get a copy.
std::vector<char> Buffer(const std::string& s) {
    std::vector<char> b(s.begin(), s.end());
    b.push_back('\0');
    return b;
}
}  // namespace

TEST(BoundedLength, CountsAndCutsAt255) {
    for (std::size_t n : {0u, 1u, 8u, 254u, 255u}) {
        auto b = Buffer(std::string(n, 'x'));
        EXPECT_EQ(BoundedLength(b.data()), n);
        EXPECT_EQ(b[n], '\0');
    }
    for (std::size_t n : {256u, 300u}) {
        auto b = Buffer(std::string(n, 'x'));
        EXPECT_EQ(BoundedLength(b.data()), 255u);
        EXPECT_EQ(std::string(b.data()).size(), 255u) << "cut in place after the 255th";
    }
}

TEST(CompareCString, SignAndCase) {
    EXPECT_EQ(CompareCString("WRP_TEMP", "WRP_TEMP", true), 0);
    EXPECT_EQ(CompareCString("", "", true), 0);
    EXPECT_NE(CompareCString("wrp_temp", "WRP_TEMP", true), 0);
    EXPECT_EQ(CompareCString("wrp_temp", "WRP_TEMP", false), 0);
    EXPECT_GT(CompareCString("abd", "abc", true), 0);
    EXPECT_LT(CompareCString("ab", "abc", true), 0) << "a shorter string ends at its terminator";
    EXPECT_GT(CompareCString("abc", "ab", true), 0);
    EXPECT_EQ(CompareCString("b", "a", true), 1);
    // Bytes above 127 are read as negative 8-bit values.
    EXPECT_LT(CompareCString("\xC8", "a", true), 0);
    EXPECT_EQ(CompareCString("\xC8x", "\xC8X", false), 0);
}

struct ParseCase {
    const char* text;
    double value;
};

class ParseRealExamples : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseRealExamples, GivesTheValue) {
    const ParseCase c = GetParam();
    auto b = Buffer(c.text);
    // Starts at the wrong answer, so the check below fails unless the parser writes the flag.
    bool outOfRange = true;
    const double v = ParseReal(b.data(), &outOfRange);
    EXPECT_EQ(v, c.value) << '"' << c.text << '"';
    // 0.0 and -0.0 compare equal, so the sign is checked apart; a lone "-" must give -0.0.
    EXPECT_EQ(std::signbit(v), std::signbit(c.value)) << '"' << c.text << '"';
    EXPECT_FALSE(outOfRange) << '"' << c.text << '"';
}

// Characters that do not fit are skipped: "1,5" gives 15, and in "1e2e3" the exponent digits join
// to 23. A minus counts only in first place, so " -2" gives 2 and "1e+-2" gives 100. The last
// literal is split because "\xB53" would be read as one escape.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseRealExamples,
    testing::Values(ParseCase{"0.001", 0.001}, ParseCase{"1,5", 15},
                    ParseCase{"1e-3", 1.0 / 10 / 10 / 10}, ParseCase{"-.5", -0.5},
                    ParseCase{"+2", 2}, ParseCase{"1.2.3", 1.23}, ParseCase{"2.5E2", 250},
                    ParseCase{"1e2e3", 1e23}, ParseCase{"1e+-2", 100}, ParseCase{"1.5e1.5", 1.5e15},
                    ParseCase{" -2", 2}, ParseCase{"", 0}, ParseCase{"abc", 0}, ParseCase{".", 0},
                    ParseCase{"-", -0.0}, ParseCase{"1e-400", 0}, ParseCase{"2", 2},
                    ParseCase{"0.5", 0.5}, ParseCase{"1e-", 1},
                    ParseCase{"\xB5"
                              "3",
                              3}));

// 10^22 is the last power of ten a double holds exactly, so the 23rd step has to round.
TEST(ParseReal, ExponentAppliedStepByStep) {
    auto b = Buffer("1e23");
    double expected = 1;
    for (int i = 0; i < 23; ++i) expected = expected * 10;
    EXPECT_EQ(ParseReal(b.data()), expected);
}

// In the second text the 7 is the 255th character, so "123" is dropped and the result is 7, not
// 7123.
TEST(ParseReal, OnlyThe255FirstCharactersCount) {
    auto b = Buffer(std::string(255, '1') + "e-300");
    ParseReal(b.data());
    EXPECT_EQ(std::string(b.data()).size(), 255u);
    auto c = Buffer(std::string(254, '0') + "7" + "123");
    EXPECT_EQ(ParseReal(c.data()), 7);
}

TEST(ParseReal, OutOfRangeIsReported) {
    struct Case {
        std::string text;
        bool outOfRange;
        bool finite;
    };
    // An exponent that does not fit 32 bits is reported even where the value stays finite, as with
    // a zero mantissa.
    const Case cases[] = {
        {"1e308", false, true},
        {"1e309", true, false},
        {"-1e309", true, false},
        {std::string(255, '9'), false, true},
        {"1e2147483647", true, false},   // fits 32 bits, but the value overflows
        {"1e-2147483647", false, true},  // underflows to 0, which is a value
        {"1e2147483648", true, false},   // the exponent does not fit 32 bits
        {"0e99999999999999999999", true, true},
        {"1e-99999999999999999999", true, true},
    };
    for (const Case& c : cases) {
        auto b = Buffer(c.text);
        bool outOfRange = !c.outOfRange;
        const double v = ParseReal(b.data(), &outOfRange);
        EXPECT_EQ(outOfRange, c.outOfRange) << c.text;
        if (!c.finite) {
            EXPECT_TRUE(std::isinf(v)) << c.text;
        }
    }
}
