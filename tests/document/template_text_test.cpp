// The text form of a template, read in the process: what it takes, and the line number
// and reason of what it refuses.

#include "template_text.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const std::string Head = "lintrope-template 1\nsize 40 30\n";

TEST(TemplateText, ReadsWhatDumpWritesDoubleForDouble) {
    TemplateData data;
    data.area = {40, 30};
    data.fixBorders = 7;
    data.pairs.resize(2);
    data.pairs[0].source.p = {0.1, 1e-300};
    // This is the double just below 40; printed with too few digits it would come back as 40.
    data.pairs[0].source.q = {39.999999999999993, 2};
    data.pairs[0].target.p = {-0.0, 3};
    data.pairs[0].target.q = {4, 5};
    data.pairs[0].source.color = data.pairs[0].target.color = 0x123456;
    data.pairs[0].source.number = data.pairs[0].target.number = -5;
    data.pairs[1].source.q = {1, 1};
    data.pairs[1].target.q = {2, 2};
    TemplateData back;
    TextRefusal refusal;
    ASSERT_TRUE(ReadTemplateText(TemplateText(data), back, refusal)) << refusal.what;
    // Comparing the encoded bytes tells -0.0 from 0.0, which == would not.
    EXPECT_EQ(EncodeTemplate(back), EncodeTemplate(data));
    EXPECT_TRUE(std::signbit(back.pairs[0].target.p.x));
}

TEST(TemplateText, RefusalsNameTheirLine) {
    const struct {
        std::string text;
        int line;
        std::string what;
    } cases[] = {
        {"lintrope-template 2\n", 1, ""},
        {Head + "pair 1 2 3 4 5 6 7 8 0x0\n", 3, "expected 10 values after pair, got 9"},
        {Head + "# note\n\npair 1 2 3 nan 5 6 7 8 0x0 0\n", 5, ""},
        {Head + "tilt 3\n", 3, ""},
        {"lintrope-template 1\npair 1 2 3 4 5 6 7 8 0x0 0\n", 0, ""},
    };
    for (const auto& c : cases) {
        TemplateData out;
        // An impossible size that shows whether a refused text wrote anything.
        out.area = {-1, -1};
        TextRefusal refusal;
        EXPECT_FALSE(ReadTemplateText(c.text, out, refusal)) << c.text;
        EXPECT_EQ(refusal.line, c.line) << c.text;
        if (!c.what.empty()) {
            EXPECT_EQ(refusal.what, c.what) << c.text;
        }
        EXPECT_EQ(out.area.width, -1) << "a refused text changed the template";
    }
}

TEST(TemplateText, MoreThanAHundredPairsAreRefused) {
    std::string text = Head;
    for (int i = 0; i < 101; ++i) text += "pair 1 2 3 4 5 6 7 8 0x0 0\n";
    TemplateData out;
    TextRefusal refusal;
    EXPECT_FALSE(ReadTemplateText(text, out, refusal));
    EXPECT_EQ(refusal.line, 103);
}

}  // namespace
