/*
 * Reads RTF byte strings and sample files into text documents and compares the text, character
 * formats and paragraph formats that come out. Table-driven suites feed one case at a time through
 * Read; the format suites then look up a distinctive word and check the format at that place.
 * Separate tests cover inserted breaks, limits on format runs, fonts as resolved, undo history and
 * truncated files. Lookups find the first occurrence of a word, so a word added to a shared input
 * must not occur earlier in it.
 */
#include "rtf_reader.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <memory>
#include <optional>
#include <vector>

#include "long_words.h"

namespace {

// A refused read is recorded as a failure but does not stop the test; the caller then compares
// whatever the document holds.
std::unique_ptr<QTextDocument> Read(const QByteArray& rtf) {
    auto doc = std::make_unique<QTextDocument>();
    EXPECT_TRUE(ReadRtf(rtf, *doc));
    return doc;
}

// The document's text with paragraphs ended by '\n' and everything else as stored
// (line breaks U+2028, no-break spaces U+00A0), so that \par and \line differ.
QString Text(const QTextDocument& doc) {
    return doc.toRawText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

// Each UTF-16 unit of the plain text has the same number as its position in the document,
// paragraph ends included, so the index serves directly as a cursor position. A missing word is
// reported and gives -1, which FormatOf turns into position 0.
int PositionOf(QTextDocument& doc, const char* word) {
    const int at = doc.toPlainText().indexOf(QString::fromUtf8(word));
    EXPECT_GE(at, 0) << "no \"" << word << "\" in " << doc.toPlainText().toStdString();
    return at;
}

// The format of the first character of word.
QTextCharFormat FormatOf(QTextDocument& doc, const char* word) {
    QTextCursor cursor(&doc);
    // charFormat() describes the character before the cursor, so the cursor goes one past the
    // word's first character.
    cursor.setPosition(PositionOf(doc, word) + 1);
    return cursor.charFormat();
}

QTextBlockFormat BlockOf(QTextDocument& doc, const char* word) {
    return doc.findBlock(PositionOf(doc, word)).blockFormat();
}

// RTF_SAMPLES must be a string literal, since it is joined to the slash at compile time. A file
// that can't be opened is reported here.
QByteArray Sample(const char* name) {
    QFile file(QStringLiteral(RTF_SAMPLES "/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// ---- text -------------------------------------------------------------------------------

struct TextCase {
    // Becomes part of the test's name, so it must be unique in its table and made of letters and
    // digits.
    const char* name;
    QByteArray rtf;
    const char* text;  // UTF-8
};

// GoogleTest finds this by the argument's type and prints the case name in failures, instead of a
// dump of the struct's bytes.
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

class RtfText : public testing::TestWithParam<TextCase> {};

TEST_P(RtfText, ReadsTheDocumentText) {
    const auto doc = Read(GetParam().rtf);
    EXPECT_EQ(Text(*doc).toStdString(), GetParam().text);
}

const TextCase TextCases[] = {
    {"Plain", R"({\rtf1\ansi Hello world})", "Hello world"},
    {"LeadingWhitespace", "\r\n \t{\\rtf1 x}", "x"},
    {"SpaceEndsControlWordOnlyOnce", "{\\rtf1\\b  two\r\nli\nnes\\b0}", " twolines"},
    {"ParagraphsAndLineBreaks", R"({\rtf1 a\par b\line c\par})", "a\nb\u2028c\n"},
    {"Tabs", R"({\rtf1 a\tab b\cell c})", "a\tb\tc"},
    {"ControlSymbols", R"({\rtf1 \{x\}\\ a\~b co\-op x\_y\|\:z})",
     "{x}\\ a\u00A0b co\u00ADop x\u2011yz"},
    {"PunctuationWords",
     R"({\rtf1 a\emdash b\endash c\lquote d\rquote\ldblquote e\rdblquote\bullet})",
     "a\u2014b\u2013c\u2018d\u2019\u201Ce\u201D\u2022"},
    {"HexInCp1252", R"({\rtf1\ansi\ansicpg1252 caf\'e9 \'80 \'93q\'94 \'8a})", "café € “q” Š"},
    {"HexInCp1250", R"({\rtf1\ansi\ansicpg1250 \'e8\'f8\'9a\'9e\'fd\'e1\'ed\'e9\'f9\'ec\'8a})",
     "čřšžýáíéůěŠ"},
    {"EightBitBytesDecodedToo", "{\\rtf1\\ansicpg1250 \xe8\xe9}", "čé"},
    {"CentralEuropeanFontCharset",
     R"({\rtf1\ansi\ansicpg1252{\fonttbl{\f0 Arial;}{\f1\fcharset238 Arial CE;}}\f0\'e8\f1\'e8})",
     "èč"},
    // Code pages of the document (\ansicpg, \mac, \pc, \pca) and of fonts (\fcharset, \cpg)
    {"Cyrillic1251", R"({\rtf1\ansi\ansicpg1251 \'cf\'f0\'e8\'e2\'e5\'f2})", "Привет"},
    {"GreekFontCharset",
     R"({\rtf1\ansi{\fonttbl{\f0\fcharset161 Arial Greek;}}\f0\'e1\'e2\'e3\'e4})", "αβγδ"},
    {"HebrewFontCodePage", R"({\rtf1\ansi{\fonttbl{\f0\cpg1255 David;}}\f0\'f9\'ec\'e5\'ed})",
     "שלום"},
    {"Macintosh", R"({\rtf1\mac caf\'8e na\'95ve})", "café naïve"},
    {"Pc437", R"({\rtf1\pc \'82\'e1\'c9})", "éß╔"},
    {"Pc850", R"({\rtf1\pca \'d0\'a9\'82})", "ð®é"},
    {"ShiftJisPairs", R"({\rtf1\ansi\ansicpg932 \'82\'a0\'83\'41 \'b1})", "あア ｱ"},
    {"ShiftJisFontCharset",
     R"({\rtf1\ansi{\fonttbl{\f1\fcharset128 MS Mincho;}}\f1\'93\'fa)"
     R"(\'96\'7b\f0\'e9})",
     "日本é"},
    {"LeadByteWithoutItsPair", R"({\rtf1\ansicpg932 a{\'82}b})", "a\uFFFDb"},
    {"UnknownCodePageReadsAsWestern", R"({\rtf1\ansicpg12345 \'e9\'80})", "é€"},
    {"UnicodeSkipsOneFallback", R"({\rtf1 a\u269?b\u345\'f8c})", "ačbřc"},
    {"UnicodeWithoutFallback", R"({\rtf1\uc0\u269 b})", "čb"},
    {"UnicodeTwoFallbacks", R"({\rtf1\uc2\u12354\'82\'a0x})", "あx"},
    {"FallbackCountIsPerGroup", R"({\rtf1{\uc2\u269 xy}\u269 zw})", "ččw"},
    {"FallbackEndsWithGroup", R"({\rtf1{\uc3\u269 a}b})", "čb"},
    {"NegativeUnicode", R"({\rtf1\u-223?})", "Ａ"},
    {"SurrogatePair", R"({\rtf1 \u-10179?\u-8704?!})", "😀!"},
    {"LoneSurrogates", R"({\rtf1 a\u-10179?b\u-8704?c})", "a\uFFFDb\uFFFDc"},
    {"SkippedDestinations",
     R"({\rtf1{\*\unknown hidden}{\info{\title T}{\author A}}{\stylesheet{\s0 Normal;}})"
     R"({\header H}{\footer F}{\pict\pngblip 89504e}{\object{\objdata 0102}{\result R}}A})",
     "RA"},
    {"FieldResultKept",
     R"({\rtf1{\field{\*\fldinst{HYPERLINK "x"}}{\fldrslt{\ul link}}} and )"
     R"({\field{\fldinst PAGE}{\fldrslt 7}}})",
     "link and 7"},
    {"BinaryDataSkipped", "{\\rtf1 a{\\pict\\bin5 {}}\\ }b}", "ab"},
    {"HiddenText", R"({\rtf1 a{\v secret}b\v c\v0 d})", "abd"},
    {"ListFallbackTextKept", R"({\rtf1{\listtext\pard\plain \'b7\tab}item})", "·\titem"},
    {"FontAndColorTablesAreNotText",
     R"({\rtf1{\fonttbl{\f0\fnil\fcharset0 Arial;}}{\colortbl ;\red1\green2\blue3;}x})", "x"},
};

INSTANTIATE_TEST_SUITE_P(Rtf, RtfText, testing::ValuesIn(TextCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- character formats ------------------------------------------------------------------

struct Look {
    bool bold = false, italic = false, underline = false, strike = false;
    // 24 half-points, the size a run has when no \fs is given and again after \plain.
    double points = 12;
    const char* family = "";  // "" when the format names no font
    // Empty means that the format must carry no brush at all, not that the brush is black.
    std::optional<QRgb> fg = {}, bg = {};
    QTextCharFormat::VerticalAlignment vertical = QTextCharFormat::AlignNormal;
};

struct CharCase {
    const char* name;
    QByteArray rtf;
    const char* word;
    Look look;
};

void PrintTo(const CharCase& c, std::ostream* os) {
    *os << c.name;
}

class RtfCharFormat : public testing::TestWithParam<CharCase> {};

// The property is tested first because reading an unset brush also gives black, which would hide
// the difference between automatic colour and a chosen black.
std::optional<QRgb> BrushColor(const QTextCharFormat& f, QTextFormat::Property p) {
    if (!f.hasProperty(p)) return std::nullopt;
    return f.brushProperty(p).color().rgb();
}

TEST_P(RtfCharFormat, FormatsTheWord) {
    const auto doc = Read(GetParam().rtf);
    const QTextCharFormat f = FormatOf(*doc, GetParam().word);
    const Look& want = GetParam().look;
    EXPECT_EQ(f.fontWeight() == QFont::Bold, want.bold);
    EXPECT_EQ(f.fontItalic(), want.italic);
    EXPECT_EQ(f.fontUnderline(), want.underline);
    EXPECT_EQ(f.fontStrikeOut(), want.strike);
    EXPECT_DOUBLE_EQ(f.fontPointSize(), want.points);
    EXPECT_EQ(f.fontFamilies().toStringList().value(0).toStdString(), want.family);
    EXPECT_EQ(BrushColor(f, QTextFormat::ForegroundBrush), want.fg);
    EXPECT_EQ(BrushColor(f, QTextFormat::BackgroundBrush), want.bg);
    EXPECT_EQ(f.verticalAlignment(), want.vertical);
}

// These inputs stand above CharCases because objects at namespace scope in one file are
// initialised in order of definition; moved below it, they would be copied before they are built.
// In \strike0  back, the first space ends the control word and the second is text.
const QByteArray Styles = R"({\rtf1\ansi{\b bold}after {\i italic}{\ul under\ulnone none} )"
                          R"({\ul0 ul0}{\uldb double}{\strike gone\strike0  back}{\b x\b0 off})"
                          R"({\b1\i\ul\strike all}{\b\i\ul\strike\fs40 x\plain plain})"
                          R"(x{\super sup\nosupersub normal\sub sub}})";
// \deff1 picks Courier New for text before any \f word. The second \f0 stands outside the groups,
// so Arial holds in every group after it. Sizes are half-points: \fs17 gives 8.5, and results are
// held between 2 and 1638 points. The colour table opens with an empty entry, which is index 0 and
// means automatic, so \cf1 is red and \highlight2 blue; \cf9 is past the end and sets no colour.
const QByteArray Fonts = R"({\rtf1\ansi\deff1{\fonttbl{\f0\fswiss Arial;}{\f1\fmodern )"
                         R"(Courier New;}}{\colortbl;\red255\green0\blue0;\red0\green0\blue255;})"
                         R"(dflt \f0 arial \f7 unknown\f0 {\fs40 big}{\fs17 odd}{\cf1 red})"
                         R"({\cf1\cf0 auto}{\highlight2 marked}{\cf9 outside})"
                         R"({\fs99999999999999999999 huge}{\fs0 tiny}{\fs-40 negative}})";
// No empty entry comes first here, so index 0 is a real colour and \cf0 must set it.
const QByteArray BlackFirst = R"({\rtf1{\colortbl\red0\green128\blue0;}\cf0 green})";

// Each expectation lists just what differs from plain 12-point text without a font, in the order
// in which Look declares its members, as designated initialisers require.
const CharCase CharCases[] = {
    {"Bold", Styles, "bold", {.bold = true}},
    {"GroupEndRestores", Styles, "after", {}},
    {"Italic", Styles, "italic", {.italic = true}},
    {"Underline", Styles, "under", {.underline = true}},
    {"UnderlineNone", Styles, "none", {}},
    {"UnderlineZero", Styles, "ul0", {}},
    {"UnderlineStyle", Styles, "double", {.underline = true}},
    {"Strike", Styles, "gone", {.strike = true}},
    {"StrikeZero", Styles, "back", {}},
    {"BoldZero", Styles, "off", {}},
    {"AllOn", Styles, "all", {.bold = true, .italic = true, .underline = true, .strike = true}},
    {"PlainResets", Styles, "plain", {}},
    {"Superscript", Styles, "sup", {.vertical = QTextCharFormat::AlignSuperScript}},
    {"NoSuperSub", Styles, "normal", {}},
    {"Subscript", Styles, "sub", {.vertical = QTextCharFormat::AlignSubScript}},
    {"DefaultFont", Fonts, "dflt", {.family = "Courier New"}},
    {"FontFromTable", Fonts, "arial", {.family = "Arial"}},
    {"FontNotInTable", Fonts, "unknown", {}},
    {"HalfPoints", Fonts, "big", {.points = 20, .family = "Arial"}},
    {"OddHalfPoints", Fonts, "odd", {.points = 8.5, .family = "Arial"}},
    {"Colour", Fonts, "red", {.family = "Arial", .fg = 0xFFFF0000}},
    {"AutoColour", Fonts, "auto", {.family = "Arial"}},
    {"Highlight", Fonts, "marked", {.family = "Arial", .bg = 0xFF0000FF}},
    {"ColourOutsideTable", Fonts, "outside", {.family = "Arial"}},
    {"HugeSizeClamped", Fonts, "huge", {.points = 1638, .family = "Arial"}},
    {"ZeroSizeClamped", Fonts, "tiny", {.points = 2, .family = "Arial"}},
    {"NegativeSizeClamped", Fonts, "negative", {.points = 2, .family = "Arial"}},
    {"FirstColourNotAuto", BlackFirst, "green", {.fg = 0xFF008000}},
};

INSTANTIATE_TEST_SUITE_P(Rtf, RtfCharFormat, testing::ValuesIn(CharCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- very long words ----------------------------------------------------------------------

// A run of characters with no place to break gets an invisible one after every 256
// characters (the view would take time growing with the square of its length); words of
// real text are left alone, and a surrogate pair is never split.
TEST(LongWords, GetZeroWidthSpacesEvery256Characters) {
    const QString zw(QChar(0x200B));
    const QString a256(256, 'a'), a44(44, 'a'), b100(100, 'b');
    const QString emoji = QString::fromUtf8("😀");
    QString pairs;
    for (int i = 0; i < 300; ++i) pairs += emoji;
    // The break goes in only when a 257th character of the word follows: 556 letters get two,
    // while 256 letters before a space or line end get none. A no-break space counts as part of
    // the word. Characters are counted, not UTF-16 units, so 300 emoji are broken after 256 of
    // them, at index 512.
    const struct {
        QString text, broken;
    } cases[] = {
        {a256 + a256 + a44, a256 + zw + a256 + zw + a44},
        {a256 + " " + a256 + "\n" + a256, a256 + " " + a256 + "\n" + a256},
        {a256 + QChar(0xA0) + b100, a256 + zw + QChar(0xA0) + b100},  // a no-break space
        {pairs, pairs.left(512) + zw + pairs.mid(512)},
    };
    for (const auto& c : cases) EXPECT_EQ(BreakLongWords(c.text), c.broken);

    // Each letter is its own format run, so the break after 256 shows that the count goes on
    // across runs.
    QByteArray rtf = "{\\rtf1 ";
    for (int i = 0; i < 300; ++i) rtf += i % 2 ? "{\\b a}" : "{\\i b}";
    const QString text = Read(rtf + "\\par " + QByteArray(300, 'c') + "}")->toPlainText();
    EXPECT_EQ(text.count(zw), 2);
    EXPECT_EQ(text.indexOf(zw), 256);
    // The first paragraph takes indices 0 to 300 with its break, the line end is 301, and 256
    // letters from 302 put the second break at 558. The search starts at 257 to pass the first
    // break.
    EXPECT_EQ(text.indexOf(zw, 257), 300 + 1 + 1 + 256) << "counted afresh in a new paragraph";
}

// A paragraph far longer than any real one goes on in further blocks, so that a view
// can show its start before it has laid out the rest; it still looks like one paragraph.
TEST(LongWords, LongParagraphGoesOnInFurtherBlocks) {
    // These 40000 characters split at the first space that reaches 16384: 3277 words of 5
    // characters make 16385, twice, and the remaining 7230 fill a third block. With "next" that
    // makes four.
    QByteArray words;
    for (int i = 0; i < 8000; ++i) words += "word ";
    const auto doc = Read("{\\rtf1\\pard\\sb240\\sa120\\fi360 " + words + "\\par next}");
    ASSERT_EQ(doc->blockCount(), 4);
    EXPECT_EQ(doc->toPlainText().remove('\n'), QString(words) + "next");
    const QTextBlock first = doc->firstBlock(), second = first.next(), third = second.next();
    EXPECT_EQ(first.text().size(), 16385) << "split after the space that reaches the limit";
    const auto margins = [](const QTextBlock& b) {
        const QTextBlockFormat f = b.blockFormat();
        return std::vector<double>{f.topMargin(), f.textIndent(), f.bottomMargin()};
    };
    // Twips become pixels at 15 to one: 240, 360 and 120 give 16, 24 and 8. Space above and
    // first-line indent go to the first block and space below to the last, so no gap shows at the
    // splits.
    EXPECT_EQ(margins(first), (std::vector<double>{16, 24, 0}));
    EXPECT_EQ(margins(second), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(margins(third), (std::vector<double>{0, 0, 8}));
    EXPECT_EQ(margins(doc->lastBlock()), (std::vector<double>{16, 24, 8})) << "a new paragraph";
}

// ---- many format runs ---------------------------------------------------------------------

// A document that changes format with every character keeps all its text; its formats
// hold for a first allowance of changes far beyond a real document's, then change at
// most once in sixteen characters on average, each from the run before it.
TEST(RtfReader, FormatRunsPastAnAllowanceComeAtMostOnceInSixteenCharacters) {
    constexpr int runs = 60000;
    QByteArray rtf = "{\\rtf1 ";
    rtf.reserve(runs * 6 + 16);
    for (int i = 0; i < runs; ++i) rtf += i % 2 ? "{\\b a}" : "{\\i b}";
    const auto doc = Read(rtf + "}");
    // Block ends and break characters are the reader's additions, so they come out before the text
    // is compared.
    QString text = doc->toPlainText().remove('\n').remove(QChar(LongWordBreaker::BreakChar));
    EXPECT_EQ(text, QString("ba").repeated(runs / 2));

    int fragments = 0;
    bool formatsHold = true;  // while the allowance lasts
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            ++fragments;
            // Positions count inserted characters too, and with one letter per run 16000 stays
            // below the allowance of 16384 changes.
            if (f.position() >= 16000) continue;
            const bool bold = f.charFormat().fontWeight() == QFont::Bold;
            const bool italic = f.charFormat().fontItalic();
            // A fragment that had merged both letters would fail one of these two checks, since it
            // has a single format.
            if (f.text().contains('a')) formatsHold &= bold && !italic;
            if (f.text().contains('b')) formatsHold &= italic && !bold;
        }
    EXPECT_TRUE(formatsHold);
    EXPECT_GE(fragments, 16384);
    // The lower bound shows that the allowance is used in full. Above it, 60000 / 16 = 3750
    // further changes may come, and each block may add one fragment because a fragment ends with
    // its block.
    EXPECT_LE(fragments, 16384 + runs / 16 + doc->blockCount());
}

// ---- fonts as shown ----------------------------------------------------------------------

// The face a font of the document resolves to in a view whose own font is a sans serif
// that is not installed, as the program's is: a face missing here still keeps its kind.
TEST(RtfReader, FontsResolveToAFaceOfTheirKind) {
    // \f1 names no kind of family, only \fprq1, so a fixed face must also be recognised from the
    // pitch.
    const QByteArray rtf =
        R"({\rtf1\ansi{\fonttbl{\f0\fmodern Courier New;}{\f1\fnil\fprq1 Lucida Console;})"
        R"({\f2\froman Times New Roman;}{\f3\fswiss Arial;}})"
        R"(\f0 modern\f1 fixed\f2 roman\f3 swiss})";
    QTextDocument doc;
    QFont sans("MS Sans Serif");
    sans.setStyleHint(QFont::SansSerif);
    doc.setDefaultFont(sans);
    ASSERT_TRUE(ReadRtf(rtf, doc));
    const auto font = [&](const char* word) {
        // resolve() fills in what the format leaves unset from the document's font, including its
        // sans serif hint. A format that gave just the name of a missing family could thus fall
        // back to a sans face.
        return FormatOf(doc, word).font().resolve(doc.defaultFont());
    };
    // What the reader sees of a fixed pitch: "i" as wide as "W". (Some monospaced faces,
    // Noto Sans Mono among them, do not say they are fixed pitch.)
    const auto fixed = [&](const char* word) {
        const QFontMetricsF metrics(font(word));
        return metrics.horizontalAdvance('i') == metrics.horizontalAdvance('W');
    };
    const auto family = [&](const char* word) {
        return QFontInfo(font(word)).family().toStdString();
    };
    EXPECT_TRUE(fixed("modern")) << family("modern");
    EXPECT_TRUE(fixed("fixed")) << family("fixed");
    EXPECT_FALSE(fixed("roman")) << family("roman");
    EXPECT_FALSE(fixed("swiss")) << family("swiss");
    EXPECT_NE(family("roman"), QFontInfo(sans).family().toStdString())
        << "a serif face, not the sans";
}

// ---- paragraph formats ------------------------------------------------------------------

struct Para {
    Qt::Alignment align = Qt::AlignLeft;
    double left = 0, right = 0, indent = 0, top = 0, bottom = 0;  // pixels
};

struct ParaCase {
    const char* name;
    QByteArray rtf;
    const char* word;
    Para para;
};

void PrintTo(const ParaCase& c, std::ostream* os) {
    *os << c.name;
}

class RtfParagraph : public testing::TestWithParam<ParaCase> {};

TEST_P(RtfParagraph, FormatsTheParagraph) {
    const auto doc = Read(GetParam().rtf);
    const QTextBlockFormat f = BlockOf(*doc, GetParam().word);
    const Para& want = GetParam().para;
    EXPECT_EQ(f.alignment(), want.align);
    EXPECT_DOUBLE_EQ(f.leftMargin(), want.left);
    EXPECT_DOUBLE_EQ(f.rightMargin(), want.right);
    EXPECT_DOUBLE_EQ(f.textIndent(), want.indent);
    EXPECT_DOUBLE_EQ(f.topMargin(), want.top);
    EXPECT_DOUBLE_EQ(f.bottomMargin(), want.bottom);
}

// \par leaves the settings in force, so paragraphs that need a clean start use \pard. The \par
// inside the braces ends its paragraph while \qc still holds; the closing brace then restores left
// alignment for the next. The last paragraph has no \par, yet it must still get its \qc.
const QByteArray Aligned = R"({\rtf1 start\par\qc centre\par\pard\qr right\par\pard\qj just)"
                           R"(\par\pard\qc\ql left\par\li1440\ri720\fi-360\sb240\sa120 indented)"
                           R"(\par\pard reset\par{\pard\qc grouped\par}after\par)"
                           R"(\li99999999999\fi-99999999999 wide\par\pard\li-500 negative\par)"
                           R"(\qr\pard\qc last})";

// 1440, 720 and -360 twips divided by 15 give 96, 48 and -24 pixels. A huge \li stops at 2112
// pixels, which is 31680 twips, and a huge negative \fi at -2112, while a negative \li becomes 0.
const ParaCase ParaCases[] = {
    {"Default", Aligned, "start", {}},
    {"Centre", Aligned, "centre", {.align = Qt::AlignHCenter}},
    {"Right", Aligned, "right", {.align = Qt::AlignRight}},
    {"Justify", Aligned, "just", {.align = Qt::AlignJustify}},
    {"LeftAfterCentre", Aligned, "left", {}},
    {"IndentsInTwips",
     Aligned,
     "indented",
     {.left = 96, .right = 48, .indent = -24, .top = 16, .bottom = 8}},
    {"PardResets", Aligned, "reset", {}},
    {"GroupHoldsParagraph", Aligned, "grouped", {.align = Qt::AlignHCenter}},
    {"GroupEndRestores", Aligned, "after", {}},
    {"HugeIndentsClamped", Aligned, "wide", {.left = 2112, .indent = -2112}},
    {"NegativeLeftIndentClamped", Aligned, "negative", {}},
    {"LastParagraphWithoutPar", Aligned, "last", {.align = Qt::AlignHCenter}},
};

INSTANTIATE_TEST_SUITE_P(Rtf, RtfParagraph, testing::ValuesIn(ParaCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- not RTF ----------------------------------------------------------------------------

TEST(RtfReader, NotRtfLeavesTheDocumentUntouched) {
    // The opening must be {\rtf in lower case with nothing between brace and backslash; whitespace
    // before it is allowed, but not a NUL. The explicit length of 10 keeps the bytes after the
    // NUL, which a plain C string would lose.
    const QByteArray notRtf[] = {"",
                                 "   ",
                                 "Hello",
                                 "\\rtf1 x}",
                                 "{ \\rtf1 x}",
                                 "{\\RTF1 x}",
                                 "{\\rt",
                                 QByteArray("\0{\\rtf1 x}", 10)};
    for (const QByteArray& bytes : notRtf) {
        QTextDocument doc;
        // The insertion is an undoable step in italics, so a reader that cleared the text, its
        // format or the history before refusing would be noticed.
        QTextCursor(&doc).insertText("keep", [] {
            QTextCharFormat f;
            f.setFontItalic(true);
            return f;
        }());
        EXPECT_FALSE(LooksLikeRtf(bytes)) << bytes.toStdString();
        EXPECT_FALSE(ReadRtf(bytes, doc)) << bytes.toStdString();
        EXPECT_EQ(doc.toPlainText(), "keep");
        EXPECT_TRUE(FormatOf(doc, "keep").fontItalic());
        EXPECT_TRUE(doc.isUndoAvailable());
    }
}

TEST(RtfReader, ReplacesThePreviousContentWithNothingToUndo) {
    QTextDocument doc;
    QTextCursor(&doc).insertText("old\nlines");
    ASSERT_TRUE(ReadRtf(R"({\rtf1 new})", doc));
    EXPECT_EQ(doc.toPlainText(), "new");
    EXPECT_EQ(doc.blockCount(), 1);
    EXPECT_FALSE(doc.isUndoAvailable());
    // The history is empty but still switched on, so later edits can be undone.
    EXPECT_TRUE(doc.isUndoRedoEnabled());
}

// ---- real files -------------------------------------------------------------------------

TEST(RtfReader, ReadsPandocOutput) {
    const auto doc = Read(Sample("pandoc.rtf"));
    const QString text = doc->toPlainText();
    for (const char* line :
         {"Lintrope help\n", "Warping moves pairs of points; see the editor and old notes.\n",
          "Příliš žluťoučký kůň — “quoted” text.\n", "•\tfirst item\n•\tsecond item\n",
          "A link and code.\n", "quoted block\n"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << line << "in\n" << text.toStdString();
    EXPECT_TRUE(FormatOf(*doc, "Lintrope").fontWeight() == QFont::Bold);
    EXPECT_DOUBLE_EQ(FormatOf(*doc, "Lintrope").fontPointSize(), 18);
    EXPECT_TRUE(FormatOf(*doc, "pairs").fontWeight() == QFont::Bold);
    // FormatOf looks at one character, here the o that follows the bold word, so this shows that
    // bold ends there.
    EXPECT_FALSE(FormatOf(*doc, "of points").fontWeight() == QFont::Bold);
    EXPECT_TRUE(FormatOf(*doc, "the editor").fontItalic());
    EXPECT_TRUE(FormatOf(*doc, "old notes").fontStrikeOut());
    EXPECT_TRUE(FormatOf(*doc, "link").fontUnderline());
    EXPECT_EQ(FormatOf(*doc, "code").fontFamilies().toStringList(), QStringList{"Courier"});
    EXPECT_EQ(FormatOf(*doc, "Warping").fontFamilies().toStringList(), QStringList{"Helvetica"});
    EXPECT_DOUBLE_EQ(BlockOf(*doc, "quoted block").leftMargin(), 48);
    EXPECT_DOUBLE_EQ(BlockOf(*doc, "first item").textIndent(), -24);
    // The bullet's tab reaches the hanging indent, not Qt's default tab stop.
    const auto tabs = BlockOf(*doc, "first item").tabPositions();
    ASSERT_EQ(tabs.size(), 1);
    EXPECT_DOUBLE_EQ(tabs[0].position, 24);
    EXPECT_DOUBLE_EQ(BlockOf(*doc, "Warping").bottomMargin(), 12);
}

TEST(RtfReader, ReadsWordPadOutputInCentralEuropeanCodePage) {
    const auto doc = Read(Sample("wordpad.rtf"));
    EXPECT_EQ(doc->toPlainText().toStdString(),
              "Nápověda k programu\n\nPříliš žluťoučký kůň úpěl ďábelské ódy.\n"
              "Dvojice bodů se přidávají myší; červená značí vybraný bod.\n"
              "·\tOtevřít obrázek\nKonec nápovědy\n");
    const QTextCharFormat title = FormatOf(*doc, "Nápověda");
    EXPECT_TRUE(title.fontWeight() == QFont::Bold);
    EXPECT_DOUBLE_EQ(title.fontPointSize(), 8);
    EXPECT_EQ(title.fontFamilies().toStringList(), QStringList{"MS Sans Serif"});
    EXPECT_FALSE(FormatOf(*doc, "Příliš").fontWeight() == QFont::Bold);
    EXPECT_EQ(FormatOf(*doc, "červená").foreground().color(), QColor(255, 0, 0));
    // Text after the red word must have no colour of its own, not an explicit black, so that it
    // follows the view's colours.
    EXPECT_FALSE(FormatOf(*doc, "značí").hasProperty(QTextFormat::ForegroundBrush));
    EXPECT_DOUBLE_EQ(BlockOf(*doc, "Otevřít").leftMargin(), 48);
    // 48 - 48 = 0: the first line, with the bullet, starts at the edge and the following lines
    // hang 48 pixels in.
    EXPECT_DOUBLE_EQ(BlockOf(*doc, "Otevřít").textIndent(), -48);
    EXPECT_EQ(BlockOf(*doc, "Konec").alignment(), Qt::AlignHCenter);
    EXPECT_TRUE(FormatOf(*doc, "Konec").fontItalic());
}

// ---- malformed input --------------------------------------------------------------------

struct Broken {
    const char* name;
    QByteArray rtf;
    const char* text;  // UTF-8, as toPlainText gives it
};

void PrintTo(const Broken& c, std::ostream* os) {
    *os << c.name;
}

class RtfMalformed : public testing::TestWithParam<Broken> {};

TEST_P(RtfMalformed, ReadsWhatMakesSense) {
    const auto doc = Read(GetParam().rtf);
    EXPECT_EQ(doc->toPlainText().toStdString(), GetParam().text);
}

std::vector<Broken> BrokenCases() {
    return {
        {"ExtraClosingBrace", "{\\rtf1 a}}b}", "a"},
        {"EarlyClosingBrace", "{\\rtf1 a} b}", "a"},
        {"MissingClosingBraces", "{\\rtf1 {\\b a{\\i b", "ab"},
        {"OnlyTheHeader", "{\\rtf", ""},
        {"TruncatedControlWord", "{\\rtf1 ab\\pa", "ab"},
        {"TruncatedAfterBackslash", "{\\rtf1 ab\\", "ab"},
        {"TruncatedHex", "{\\rtf1 ab\\'e", "ab"},
        {"BadHex", "{\\rtf1 a\\'zzb}", "azzb"},
        {"TruncatedBeforeFallback", "{\\rtf1 a\\u269", "ač"},
        {"TruncatedHighSurrogate", "{\\rtf1 a\\u-10179?", "a\uFFFD"},
        {"HugeNumbers",
         "{\\rtf1\\fs99999999999999999999 a\\u-99999999999 b\\li-99999999999 c"
         "\\uc99999999999 d\\u269 xyz}",
         "a\uFFFDcdč"},
        {"LongControlWord", "{\\rtf1 a\\" + QByteArray(40, 'b') + "c9 d}", "ad"},
        {"NulBytes", QByteArray("{\\rtf1 a\0b\\'00c}\0", 17), "abc"},
        {"BinaryPastTheEnd", "{\\rtf1 a\\bin99999999999 xyz}", "a"},
        {"NegativeBinary", "{\\rtf1 a\\bin-5 b}", "ab"},
        {"UnclosedSkippedGroup", "{\\rtf1 a{\\*\\x b", "a"},
        {"DeepNesting", "{\\rtf1 " + QByteArray(100000, '{') + "deep", "deep"},
        {"DeepNestingClosed",
         "{\\rtf1 " + QByteArray(100000, '{') + "in" + QByteArray(100000, '}') + "out}", "inout"},
    };
}

INSTANTIATE_TEST_SUITE_P(Rtf, RtfMalformed, testing::ValuesIn(BrokenCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RtfReader, DeepGroupsRestoreTheStateOutsideThem) {
    // Each of the 3000 groups turns bold on, so the text after them is plain only if the state
    // from before the first is restored.
    const int depth = 3000;
    QByteArray rtf = "{\\rtf1 ";
    for (int i = 0; i < depth; ++i) rtf += "{\\b ";
    rtf += "in" + QByteArray(depth, '}') + "out}";
    const auto doc = Read(rtf);
    EXPECT_EQ(doc->toPlainText(), "inout");
    EXPECT_TRUE(FormatOf(*doc, "in").fontWeight() == QFont::Bold);
    EXPECT_FALSE(FormatOf(*doc, "out").fontWeight() == QFont::Bold);
}

// A file cut anywhere reads as the start of the whole one; only the last character may
// differ, where a cut \uN leaves a shorter number.
TEST(RtfReader, TruncatedFilesReadAsTheirStart) {
    for (const char* name : {"pandoc.rtf", "wordpad.rtf"}) {
        const QByteArray bytes = Sample(name);
        const QString whole = Read(bytes)->toPlainText();
        // Five bytes, {\rtf, are the shortest start that is accepted; a shorter one would fail
        // inside Read. The file is read once for each length, so the time grows with the square of
        // its size.
        for (qsizetype n = 5; n < bytes.size(); ++n) {
            const QString part = Read(bytes.left(n))->toPlainText();
            // chopped() must not be asked for more characters than there are, hence 0 for an empty
            // text.
            EXPECT_TRUE(whole.startsWith(part.chopped(part.isEmpty() ? 0 : 1)))
                << name << " cut at " << n << ": " << part.toStdString();
        }
    }
}

}  // namespace
