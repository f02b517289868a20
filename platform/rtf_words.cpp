/*
 * Turns the names of RTF control words, the characters of control symbols and the charset numbers
 * of fonts into values the parser can act on. Control words go through one hash table, built on
 * the first lookup and only read afterwards, in which synonyms share an RtfWord and some entries
 * also carry a character or a font style hint. Symbols go through a switch and charsets through a
 * linear scan. Unknown input is no error: a name gives Ignored, a symbol or a charset gives 0.
 */
#include "rtf_words.h"

#include <QFont>
#include <unordered_map>
#include <utility>

namespace {

// Longer names are no word this reader knows: they are not looked up.
constexpr std::size_t MaxWordLength = 32;

using WordTable = std::unordered_map<std::string_view, RtfWordInfo>;

// clang-format off
WordTable MakeWords() {
    // The keys are views of string literals, which live as long as the program, so the table holds
    // them without copies; a key built at run time would dangle. Table cells share Tab and rows
    // share Par with ordinary text, so tables have no structure of their own here. A name listed
    // twice in this initializer keeps its first meaning, while the loops below assign and so
    // replace an earlier entry.
    WordTable t = {
        {"par", {RtfWord::Par}}, {"sect", {RtfWord::Par}}, {"page", {RtfWord::Par}},
        {"row", {RtfWord::Par}}, {"nestrow", {RtfWord::Par}}, {"line", {RtfWord::Line}},
        {"tab", {RtfWord::Tab}}, {"cell", {RtfWord::Tab}}, {"nestcell", {RtfWord::Tab}},
        {"emdash", {RtfWord::Char, 0x2014}}, {"endash", {RtfWord::Char, 0x2013}},
        {"bullet", {RtfWord::Char, 0x2022}}, {"lquote", {RtfWord::Char, 0x2018}},
        {"rquote", {RtfWord::Char, 0x2019}}, {"ldblquote", {RtfWord::Char, 0x201C}},
        {"rdblquote", {RtfWord::Char, 0x201D}}, {"emspace", {RtfWord::Char, 0x2003}},
        {"enspace", {RtfWord::Char, 0x2002}}, {"qmspace", {RtfWord::Char, 0x2005}},
        {"zwj", {RtfWord::Char, 0x200D}}, {"zwnj", {RtfWord::Char, 0x200C}},
        {"ltrmark", {RtfWord::Char, 0x200E}}, {"rtlmark", {RtfWord::Char, 0x200F}},
        {"b", {RtfWord::Bold}}, {"i", {RtfWord::Italic}}, {"ul", {RtfWord::Underline}},
        {"ulnone", {RtfWord::UnderlineNone}}, {"strike", {RtfWord::Strike}},
        {"striked", {RtfWord::Strike}}, {"v", {RtfWord::Hidden}}, {"super", {RtfWord::Super}},
        {"sub", {RtfWord::Sub}}, {"nosupersub", {RtfWord::NoSuperSub}}, {"plain", {RtfWord::Plain}},
        {"fs", {RtfWord::FontSize}}, {"f", {RtfWord::Font}}, {"cf", {RtfWord::Foreground}},
        {"highlight", {RtfWord::Background}}, {"cb", {RtfWord::Background}},
        {"pard", {RtfWord::ParDefault}}, {"ql", {RtfWord::AlignLeft}}, {"qc", {RtfWord::AlignCenter}},
        {"qr", {RtfWord::AlignRight}}, {"qj", {RtfWord::AlignJustify}},
        {"li", {RtfWord::LeftIndent}}, {"lin", {RtfWord::LeftIndent}},
        {"ri", {RtfWord::RightIndent}}, {"rin", {RtfWord::RightIndent}},
        {"fi", {RtfWord::FirstIndent}}, {"sb", {RtfWord::SpaceBefore}}, {"sa", {RtfWord::SpaceAfter}},
        {"ansicpg", {RtfWord::DocCodePage}}, {"ansi", {RtfWord::Ansi}}, {"mac", {RtfWord::Mac}},
        {"pc", {RtfWord::Pc}}, {"pca", {RtfWord::Pca}}, {"deff", {RtfWord::DefaultFont}},
        {"fcharset", {RtfWord::Charset}}, {"cpg", {RtfWord::FontCodePage}}, {"fprq", {RtfWord::Pitch}},
        {"fnil", {RtfWord::FontKind, QFont::AnyStyle}}, {"froman", {RtfWord::FontKind, QFont::Serif}},
        {"fswiss", {RtfWord::FontKind, QFont::SansSerif}},
        {"fmodern", {RtfWord::FontKind, QFont::Monospace}},
        {"fscript", {RtfWord::FontKind, QFont::Cursive}},
        {"fdecor", {RtfWord::FontKind, QFont::Decorative}},
        {"ftech", {RtfWord::FontKind, QFont::AnyStyle}},
        {"fbidi", {RtfWord::FontKind, QFont::AnyStyle}},
        {"u", {RtfWord::Unicode}}, {"uc", {RtfWord::UnicodeSkip}},
        {"bin", {RtfWord::Binary}}, {"red", {RtfWord::Red}}, {"green", {RtfWord::Green}},
        {"blue", {RtfWord::Blue}}, {"fonttbl", {RtfWord::FontTable}},
        {"colortbl", {RtfWord::ColorTable}},
    };
    // Underline styles all show as a plain underline.
    for (const char* w : {"uld", "uldb", "uldash", "uldashd", "uldashdd", "ulhwave", "ulldash",
                          "ulth", "ulthd", "ulthdash", "ulthdashd", "ulthdashdd", "ulthldash",
                          "ululdbwave", "ulw", "ulwave"})
        t[w] = {RtfWord::Underline};
    // Groups whose text is not part of the document's body (pictures, metadata, notes,
    // field codes, drawing objects, tables of the header we do not use). An object's
    // \result stays: it is the object as last shown.
    for (const char* w :
         {"pict", "info", "stylesheet", "header", "headerl", "headerr", "headerf", "footer",
          "footerl", "footerr", "footerf", "fldinst", "objdata", "objclass",
          "objname", "objalias", "objsect", "objtime", "footnote", "annotation", "atnid",
          "atnauthor", "atntime", "atnicn", "atnref", "atndate", "atrfstart", "atrfend",
          "bkmkstart", "bkmkend", "xe", "tc", "txe", "rxe", "filetbl", "listtable",
          "listoverridetable", "revtbl", "rsidtbl", "generator", "themedata",
          "colorschememapping", "latentstyles", "datastore", "xmlnstbl", "pgdsctbl", "author",
          "operator", "title", "subject", "keywords", "comment", "doccomm", "company",
          "category", "manager", "hlinkbase", "creatim", "revtim", "printim", "buptim",
          "template", "nextfile", "userprops", "private", "docvar", "ftnsep", "ftnsepc",
          "ftncn", "aftnsep", "aftnsepc", "aftncn", "nonshppict", "shp", "shpinst", "shptxt",
          "sp", "sn", "sv", "do", "falt", "panose", "fname", "pn", "mmathPr", "wgrffmtfilter",
          "pnseclvl", "background", "formfield", "datafield", "picprop", "blipuid",
          "protusertbl", "fchars", "lchars", "passwordhash", "defchp", "defpap"})
        t[w] = {RtfWord::SkipGroup};
    return t;
}
// clang-format on

const WordTable& Words() {
    // Initialised by the first call, and only once even when several threads make it together.
    static const WordTable words = MakeWords();
    return words;
}

}  // namespace

RtfWordInfo LookUpRtfWord(std::string_view name) {
    // An entry longer than MaxWordLength would never be found; the longest one in the table,
    // colorschememapping, has 18 characters.
    if (name.size() > MaxWordLength) return {};
    // The match is exact and case-sensitive, on the bare name without backslash or number: "fs"
    // gives FontSize, while "fs24" and "FS" give Ignored.
    const auto it = Words().find(name);
    return it == Words().end() ? RtfWordInfo{} : it->second;
}

// Symbols that carry more than a single fixed character, such as \' with its two hex digits, also
// give 0, so a caller has to handle them itself.
char32_t RtfSymbolChar(char c) {
    switch (c) {
        case '\\':
        case '{':
        case '}':
            // These three are RTF's own syntax, so as text they are written escaped and stand for
            // themselves: \{ gives '{'.
            return static_cast<char32_t>(c);
        case '~':
            return 0x00A0;  // no-break space
        case '-':
            return 0x00AD;  // optional hyphen
        case '_':
            return 0x2011;  // non-breaking hyphen
        case '\t':
            return '\t';
        default:
            return 0;
    }
}

// Charset 204 matches the pair {204, 1251} and gives 1251; charset 0, the Western one, has no pair
// and so falls through to 0.
int CodePageOfCharset(int charset) {
    // clang-format off
    static constexpr std::pair<int, int> Pages[] = {
        {77, 10000},  {128, 932},  {129, 949},  {130, 1361}, {134, 936},  {136, 950},
        {161, 1253},  {162, 1254}, {163, 1258}, {177, 1255}, {178, 1256}, {186, 1257},
        {204, 1251},  {222, 874},  {238, 1250}, {254, 437},  {255, 850},
    };
    // clang-format on
    for (const auto& [set, page] : Pages)
        if (set == charset) return page;
    // No pair maps to 0, so it can't be mistaken for a page; it is also the initial codePage of an
    // RtfFont, which makes an unlisted charset look like one never given.
    return 0;
}
