/*
 * Checks the strict readers of command-line numbers and sizes, and the parser of numbered file
 * names, with tables of accepted and refused text. Each reader reports success by its return value
 * and hands its result back through a reference. The tables put accepted values beside near
 * misses, so loosening a rule shows up as a refused case that passes. A pattern is parsed first
 * and only then combined with a number to make a name.
 */
#include "strict_number.h"

#include <gtest/gtest.h>

#include "frame_pattern.h"

TEST(StrictNumbers, TheWholeArgumentIsOneFiniteNumber) {
    const struct {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"0.5", true, 0.5},  {"1", true, 1},     {"+2.5e-1", true, 0.25}, {"-0", true, -0.0},
        {".5", true, 0.5},   {"0,5", false, 0},  {"5x", false, 0},        {" 1", false, 0},
        {"1 ", false, 0},    {"", false, 0},     {"inf", false, 0},       {"nan", false, 0},
        {"1e999", false, 0}, {"0x10", false, 0}, {"+-1", false, 0},       {"++1", false, 0},
    };
    for (const auto& c : cases) {
        // The start value of -7 occurs in no case, so it shows that a refused text leaves the
        // caller's variable untouched.
        double v = -7;
        EXPECT_EQ(ReadStrictDouble(c.text, v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : -7) << c.text;
    }
}

TEST(StrictNumbers, WholeNumbersAndSizesKeepTheirBounds) {
    long long n = 0;
    EXPECT_TRUE(ReadStrictInt("100", 0, 100, n));
    EXPECT_EQ(n, 100);
    EXPECT_FALSE(ReadStrictInt("101", 0, 100, n));
    EXPECT_FALSE(ReadStrictInt("-1", 0, 100, n));
    EXPECT_FALSE(ReadStrictInt("1.0", 0, 100, n));
    // Twenty digits exceed what long long can hold, so overflow has to be refused, not wrapped
    // into the range.
    EXPECT_FALSE(ReadStrictInt("99999999999999999999", 0, 100, n));
    int w = 0, h = 0;
    EXPECT_TRUE(ReadStrictSize("6000x4000", 65535, w, h));
    EXPECT_EQ(w, 6000);
    EXPECT_EQ(h, 4000);
    EXPECT_TRUE(ReadStrictSize("7X9", 65535, w, h));
    // Both sides are needed and must be at least 1, with nothing around them; 70000 is above the
    // limit of 65535 passed in.
    for (const char* bad : {"6000", "x4000", "6000x", "0x5", "5x0", "5x5x5", "5 x 5", "70000x1"})
        EXPECT_FALSE(ReadStrictSize(bad, 65535, w, h)) << bad;
}

TEST(FramePatterns, OneNumberPaddedOrNotAndPercentSigns) {
    // The width is one digit from 1 to 9 after a zero, so %09d passes while %010d and %00d do not.
    // In "%%d.png" the two percent signs make a literal one, which leaves no place for the number.
    const struct {
        const char* pattern;
        long long number;
        const char* name;  // nullptr: refused
    } cases[] = {
        {"out/f_%04d.png", 7, "out/f_0007.png"},
        {"f%d.bmp", 12345, "f12345.bmp"},
        {"%09d", 1, "000000001"},
        {"100%%_%02d%%.png", 3, "100%_03%.png"},
        {"f_%04d.png", 123456, "f_123456.png"},  // the width is a least
        {"f.png", 0, nullptr},
        {"%d_%d.png", 0, nullptr},
        {"%s.png", 0, nullptr},
        {"%4d.png", 0, nullptr},
        {"%010d.png", 0, nullptr},
        {"%00d.png", 0, nullptr},
        {"f_%", 0, nullptr},
        {"%%d.png", 0, nullptr},
    };
    for (const auto& c : cases) {
        FramePattern pattern;
        QString problem;
        ASSERT_EQ(ParseFramePattern(c.pattern, pattern, problem), c.name != nullptr) << c.pattern;
        if (c.name)
            EXPECT_EQ(FrameName(pattern, c.number), QByteArray(c.name)) << c.pattern;
        else
            EXPECT_FALSE(problem.isEmpty()) << c.pattern;
    }
    // Zero still takes one digit, which a count of divisions by ten down to zero would miss.
    EXPECT_EQ(DigitsOf(0), 1);
    EXPECT_EQ(DigitsOf(9999), 4);
    EXPECT_EQ(DigitsOf(10000), 5);
}
