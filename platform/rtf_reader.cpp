#include "rtf_reader.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "code_page.h"
#include "guide_height.h"
#include "long_words.h"

namespace {

// Groups nested deeper are still read, but share the state saved where the first of them
// opened: real documents nest a few dozen levels, and a file of braces must not cost
// memory per brace.
constexpr std::size_t MaxSavedGroups = 1024;
constexpr std::size_t MaxWordLength = 32;
constexpr qsizetype MaxFontName = 128;
constexpr std::size_t MaxColors = 65536;
constexpr std::size_t MaxCodePages = 64;
constexpr int MaxBlockChars = LongWordBreaker::MaxLineChars;
// Word's own limits (1638 pt, 22 inches) keep Qt's layout away from absurd sizes; at
// least 2 points, since Qt shrinks super- and subscripts and refuses a size of 0.
constexpr int MinHalfPoints = 4;
constexpr int MaxHalfPoints = 3276;
constexpr int DefaultHalfPoints = 24;
constexpr int MaxTwips = 31680;
constexpr double TwipsPerPixel = 15.0;
// Qt shapes and places every run of one format on its own, at a cost of microseconds
// each: past a first allowance far beyond any real document, the text may change its
// format at most once in RunSpacing characters on average, and a change that comes
// sooner is dropped (the character keeps the format before it). Laying out then costs
// a bounded time per character, and the view answers between its steps.
constexpr int RunSpacing = 16;
constexpr int RunAllowance = 16384;  // 1440 twips an inch, 96 pixels an inch
constexpr char32_t Replacement = CodePage::Replacement;

// The code page of a font's \fcharset, or 0 for the document's own: writers often put
// the Western charset on every font whatever the document's code page.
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
    return 0;
}

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The character a control symbol stands for, or 0 for symbols without text.
char32_t SymbolChar(char c) {
    switch (c) {
        case '\\':
        case '{':
        case '}':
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

// clang-format off
enum class Word : std::uint8_t {
    Ignored, Par, Line, Tab, Char,
    Bold, Italic, Underline, UnderlineNone, Strike, Hidden, Super, Sub, NoSuperSub, Plain,
    FontSize, Font, Foreground, Background,
    ParDefault, AlignLeft, AlignCenter, AlignRight, AlignJustify,
    LeftIndent, RightIndent, FirstIndent, SpaceBefore, SpaceAfter,
    DocCodePage, Ansi, Mac, Pc, Pca, DefaultFont, Charset, FontCodePage, FontKind, Pitch,
    Unicode, UnicodeSkip, Binary, Red, Green, Blue,
    FontTable, ColorTable, SkipGroup,
};
// clang-format on

struct WordInfo {
    Word word = Word::Ignored;
    char16_t ch = 0;  // the character of a Word::Char, the style hint of a Word::FontKind
};

using WordTable = std::unordered_map<std::string_view, WordInfo>;

// clang-format off
WordTable MakeWords() {
    WordTable t = {
        {"par", {Word::Par}}, {"sect", {Word::Par}}, {"page", {Word::Par}},
        {"row", {Word::Par}}, {"nestrow", {Word::Par}}, {"line", {Word::Line}},
        {"tab", {Word::Tab}}, {"cell", {Word::Tab}}, {"nestcell", {Word::Tab}},
        {"emdash", {Word::Char, 0x2014}}, {"endash", {Word::Char, 0x2013}},
        {"bullet", {Word::Char, 0x2022}}, {"lquote", {Word::Char, 0x2018}},
        {"rquote", {Word::Char, 0x2019}}, {"ldblquote", {Word::Char, 0x201C}},
        {"rdblquote", {Word::Char, 0x201D}}, {"emspace", {Word::Char, 0x2003}},
        {"enspace", {Word::Char, 0x2002}}, {"qmspace", {Word::Char, 0x2005}},
        {"zwj", {Word::Char, 0x200D}}, {"zwnj", {Word::Char, 0x200C}},
        {"ltrmark", {Word::Char, 0x200E}}, {"rtlmark", {Word::Char, 0x200F}},
        {"b", {Word::Bold}}, {"i", {Word::Italic}}, {"ul", {Word::Underline}},
        {"ulnone", {Word::UnderlineNone}}, {"strike", {Word::Strike}},
        {"striked", {Word::Strike}}, {"v", {Word::Hidden}}, {"super", {Word::Super}},
        {"sub", {Word::Sub}}, {"nosupersub", {Word::NoSuperSub}}, {"plain", {Word::Plain}},
        {"fs", {Word::FontSize}}, {"f", {Word::Font}}, {"cf", {Word::Foreground}},
        {"highlight", {Word::Background}}, {"cb", {Word::Background}},
        {"pard", {Word::ParDefault}}, {"ql", {Word::AlignLeft}}, {"qc", {Word::AlignCenter}},
        {"qr", {Word::AlignRight}}, {"qj", {Word::AlignJustify}},
        {"li", {Word::LeftIndent}}, {"lin", {Word::LeftIndent}},
        {"ri", {Word::RightIndent}}, {"rin", {Word::RightIndent}},
        {"fi", {Word::FirstIndent}}, {"sb", {Word::SpaceBefore}}, {"sa", {Word::SpaceAfter}},
        {"ansicpg", {Word::DocCodePage}}, {"ansi", {Word::Ansi}}, {"mac", {Word::Mac}},
        {"pc", {Word::Pc}}, {"pca", {Word::Pca}}, {"deff", {Word::DefaultFont}},
        {"fcharset", {Word::Charset}}, {"cpg", {Word::FontCodePage}}, {"fprq", {Word::Pitch}},
        {"fnil", {Word::FontKind, QFont::AnyStyle}}, {"froman", {Word::FontKind, QFont::Serif}},
        {"fswiss", {Word::FontKind, QFont::SansSerif}},
        {"fmodern", {Word::FontKind, QFont::Monospace}},
        {"fscript", {Word::FontKind, QFont::Cursive}},
        {"fdecor", {Word::FontKind, QFont::Decorative}},
        {"ftech", {Word::FontKind, QFont::AnyStyle}},
        {"fbidi", {Word::FontKind, QFont::AnyStyle}},
        {"u", {Word::Unicode}}, {"uc", {Word::UnicodeSkip}},
        {"bin", {Word::Binary}}, {"red", {Word::Red}}, {"green", {Word::Green}},
        {"blue", {Word::Blue}}, {"fonttbl", {Word::FontTable}},
        {"colortbl", {Word::ColorTable}},
    };
    // Underline styles all show as a plain underline.
    for (const char* w : {"uld", "uldb", "uldash", "uldashd", "uldashdd", "ulhwave", "ulldash",
                          "ulth", "ulthd", "ulthdash", "ulthdashd", "ulthdashdd", "ulthldash",
                          "ululdbwave", "ulw", "ulwave"})
        t[w] = {Word::Underline};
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
        t[w] = {Word::SkipGroup};
    return t;
}
// clang-format on

const WordTable& Words() {
    static const WordTable words = MakeWords();
    return words;
}

enum class Dest : std::uint8_t { Text, Skip, FontTable, ColorTable };

struct CharState {
    bool bold = false, italic = false, underline = false, strike = false, hidden = false;
    std::uint8_t vertical = 0;  // 0 normal, 1 superscript, 2 subscript
    int font = -1;              // -1: the document's default font
    int halfPoints = DefaultHalfPoints;
    int fg = 0;  // colour table indices; fg 0 may be "auto", bg 0 is none
    int bg = 0;
    bool operator==(const CharState&) const = default;
};

struct CharStateHash {
    std::size_t operator()(const CharState& s) const {
        std::size_t h = (s.bold << 0) | (s.italic << 1) | (s.underline << 2) | (s.strike << 3) |
                        (s.hidden << 4) | (std::size_t{s.vertical} << 5);
        for (int v : {s.font, s.halfPoints, s.fg, s.bg})
            h = h * 1000003u ^ static_cast<std::size_t>(static_cast<unsigned>(v));
        return h;
    }
};

struct ParaState {
    std::uint8_t align = 0;  // 0 left, 1 centre, 2 right, 3 justified
    int left = 0, right = 0, first = 0, before = 0, after = 0;  // twips
    bool operator==(const ParaState&) const = default;
};

struct GroupState {
    CharState chr;
    ParaState para;
    Dest dest = Dest::Text;
    int uc = 1;  // fallback characters after each \u
};

struct Font {
    QString name;
    int codePage = 0;
    bool named = false;  // the name ended with ';'
    // Without a hint of its own a font would take the application font's sans serif one,
    // and a face that is not installed would fall back to a sans serif whatever it is.
    QFont::StyleHint hint = QFont::AnyStyle;
    bool fixedPitch = false;
};

struct ColorEntry {
    int r = 0, g = 0, b = 0;
    bool set = false;  // an entry without components is "auto"
};

QTextBlockFormat BlockFormat(const ParaState& p) {
    static constexpr Qt::Alignment Aligns[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight,
                                               Qt::AlignJustify};
    QTextBlockFormat f;
    f.setAlignment(Aligns[p.align]);
    f.setLeftMargin(p.left / TwipsPerPixel);
    f.setRightMargin(p.right / TwipsPerPixel);
    f.setTextIndent(p.first / TwipsPerPixel);
    f.setTopMargin(p.before / TwipsPerPixel);
    f.setBottomMargin(p.after / TwipsPerPixel);
    // A hanging first line has a tab stop where the other lines begin (list bullets).
    if (p.first < 0)
        f.setTabPositions({QTextOption::Tab(p.left / TwipsPerPixel, QTextOption::LeftTab)});
    return f;
}

// One pass over the bytes; groups are kept on an explicit stack, never on the C++ one.
class Reader {
public:
    Reader(const QByteArray& bytes, QTextDocument& doc)
        : data_(bytes.constData()), size_(bytes.size()), cursor_(&doc) {}

    // Reads from start; true when the text was cut short.
    bool Run(qsizetype start) {
        cursor_.beginEditBlock();
        pos_ = start;
        while (pos_ < size_ && !done_) {
            const char c = data_[pos_++];
            if (c == '{')
                OpenGroup();
            else if (c == '}')
                CloseGroup();
            else if (c == '\\')
                Control();
            else if (c != '\r' && c != '\n')  // line breaks of the file, not of the text
                Literal(static_cast<std::uint8_t>(c));
        }
        DropLead();
        DropHighSurrogate();
        Flush();
        cursor_.endEditBlock();
        return cut_;
    }

private:
    void OpenGroup() {
        ucSkip_ = 0;
        if (saved_.size() < MaxSavedGroups) {
            saved_.push_back(state_);
        } else if (excess_++ == 0) {
            excessEntry_ = state_;
        }
    }

    void CloseGroup() {
        ucSkip_ = 0;
        DropLead();
        DropHighSurrogate();
        if (excess_ > 0) {
            if (--excess_ == 0) state_ = excessEntry_;
            return;
        }
        if (saved_.size() <= 1) {
            // The document's own group ends: its last paragraph keeps its formats.
            Flush();
            done_ = true;
            return;
        }
        state_ = saved_.back();
        saved_.pop_back();
    }

    // The fallback characters after \uN are skipped, one token each.
    bool TakeFallback() {
        if (ucSkip_ == 0) return false;
        --ucSkip_;
        return true;
    }

    void Literal(std::uint8_t c) {
        if (c < 0x20 && c != '\t') return;
        if (TakeFallback()) return;
        Byte(c);
    }

    void Control() {
        if (pos_ >= size_) return;
        const char c = data_[pos_];
        if (IsLetter(c)) {
            ControlWord();
            return;
        }
        ++pos_;
        if (c == '\'') {
            Hex();
            return;
        }
        if (c == '*') {
            // Marks a destination a reader may ignore; this one uses none of them.
            state_.dest = Dest::Skip;
            return;
        }
        if (TakeFallback() || state_.dest == Dest::Skip) return;
        if (c == '\r' || c == '\n')
            Break();
        else if (const char32_t symbol = SymbolChar(c))
            Put(symbol);
    }

    void Hex() {
        int value = 0, digits = 0;
        while (digits < 2 && pos_ < size_ && HexValue(data_[pos_]) >= 0) {
            value = value * 16 + HexValue(data_[pos_++]);
            ++digits;
        }
        if (TakeFallback() || digits < 2) return;
        Byte(static_cast<std::uint8_t>(value));
    }

    // A byte of text in the code page in effect; a lead byte waits for the byte after it.
    void Byte(std::uint8_t b) {
        if (lead_) {
            const char32_t c = leadPage_->Pair(lead_, b);
            lead_ = 0;
            return Put(c);
        }
        if (b < 0x80) return Put(b);
        const CodePage& page = PageNow();
        if (page.IsLead(b)) {
            lead_ = b;
            leadPage_ = &page;
            return;
        }
        Put(page.Single(b));
    }

    // A lead byte followed by anything but a byte of text stands for nothing readable.
    void DropLead() {
        if (lead_ == 0) return;
        lead_ = 0;
        Store(Replacement);
    }

    void ControlWord() {
        const qsizetype start = pos_;
        while (pos_ < size_ && IsLetter(data_[pos_])) ++pos_;
        const std::string_view name(data_ + start, static_cast<std::size_t>(pos_ - start));
        bool hasParam = false;
        int param = 0;
        const bool negative = pos_ + 1 < size_ && data_[pos_] == '-' && IsDigit(data_[pos_ + 1]);
        if (negative || (pos_ < size_ && IsDigit(data_[pos_]))) {
            if (negative) ++pos_;
            std::int64_t value = 0;  // saturates: more digits keep it out of the int range
            for (; pos_ < size_ && IsDigit(data_[pos_]); ++pos_)
                if (value <= std::numeric_limits<std::int32_t>::max())
                    value = value * 10 + (data_[pos_] - '0');
            if (negative) value = -value;
            param = static_cast<int>(
                std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                         std::numeric_limits<std::int32_t>::max()));
            hasParam = true;
        }
        if (pos_ < size_ && data_[pos_] == ' ') ++pos_;

        WordInfo info;
        if (name.size() <= MaxWordLength) {
            const auto it = Words().find(name);
            if (it != Words().end()) info = it->second;
        }
        if (info.word == Word::Binary) {
            // Raw bytes follow: they are data whatever they look like.
            pos_ += std::min<qsizetype>(std::max(param, 0), size_ - pos_);
            TakeFallback();
            return;
        }
        if (TakeFallback() || state_.dest == Dest::Skip) return;
        Apply(info, hasParam, param);
    }

    // clang-format off
    void Apply(WordInfo info, bool hasParam, int param) {
        CharState& chr = state_.chr;
        ParaState& para = state_.para;
        const bool on = !hasParam || param != 0;
        switch (info.word) {
            case Word::Ignored: break;
            case Word::Par: Break(); break;
            case Word::Line: Put(0x2028); break;
            case Word::Tab: Put('\t'); break;
            case Word::Char: Put(info.ch); break;
            case Word::Bold: chr.bold = on; break;
            case Word::Italic: chr.italic = on; break;
            case Word::Underline: chr.underline = on; break;
            case Word::UnderlineNone: chr.underline = false; break;
            case Word::Strike: chr.strike = on; break;
            case Word::Hidden: chr.hidden = on; break;
            case Word::Super: chr.vertical = 1; break;
            case Word::Sub: chr.vertical = 2; break;
            case Word::NoSuperSub: chr.vertical = 0; break;
            case Word::Plain: chr = CharState{}; break;
            case Word::FontSize:
                chr.halfPoints =
                    hasParam ? std::clamp(param, MinHalfPoints, MaxHalfPoints) : DefaultHalfPoints;
                break;
            case Word::Font:
                if (state_.dest == Dest::FontTable)
                    defining_ = &fonts_[param];
                else
                    chr.font = std::max(param, 0);
                break;
            case Word::Foreground: chr.fg = std::max(param, 0); break;
            case Word::Background: chr.bg = std::max(param, 0); break;
            case Word::ParDefault: para = ParaState{}; break;
            case Word::AlignLeft: para.align = 0; break;
            case Word::AlignCenter: para.align = 1; break;
            case Word::AlignRight: para.align = 2; break;
            case Word::AlignJustify: para.align = 3; break;
            case Word::LeftIndent: para.left = std::clamp(param, 0, MaxTwips); break;
            case Word::RightIndent: para.right = std::clamp(param, 0, MaxTwips); break;
            case Word::FirstIndent: para.first = std::clamp(param, -MaxTwips, MaxTwips); break;
            case Word::SpaceBefore: para.before = std::clamp(param, 0, MaxTwips); break;
            case Word::SpaceAfter: para.after = std::clamp(param, 0, MaxTwips); break;
            case Word::DocCodePage: codePage_ = param; break;
            case Word::Ansi: codePage_ = 1252; break;
            case Word::Mac: codePage_ = 10000; break;
            case Word::Pc: codePage_ = 437; break;
            case Word::Pca: codePage_ = 850; break;
            case Word::DefaultFont: defaultFont_ = param; break;
            case Word::Charset:
                if (Font* font = FontBeingDefined()) font->codePage = CodePageOfCharset(param);
                break;
            case Word::FontCodePage:
                if (Font* font = FontBeingDefined()) font->codePage = std::max(param, 0);
                break;
            case Word::FontKind:
                if (Font* font = FontBeingDefined()) {
                    font->hint = static_cast<QFont::StyleHint>(info.ch);
                    if (font->hint == QFont::Monospace) font->fixedPitch = true;
                }
                break;
            case Word::Pitch:
                // A fixed-pitch font of no stated kind is still monospaced.
                if (Font* font = FontBeingDefined(); font && param == 1) {
                    font->fixedPitch = true;
                    if (font->hint == QFont::AnyStyle) font->hint = QFont::Monospace;
                }
                break;
            case Word::Unicode: Unicode(param); break;
            case Word::UnicodeSkip: state_.uc = hasParam ? std::max(param, 0) : 1; break;
            case Word::Binary: break;
            case Word::Red: ColorComponent(color_.r, param); break;
            case Word::Green: ColorComponent(color_.g, param); break;
            case Word::Blue: ColorComponent(color_.b, param); break;
            case Word::FontTable: state_.dest = Dest::FontTable; break;
            case Word::ColorTable: state_.dest = Dest::ColorTable; break;
            case Word::SkipGroup: state_.dest = Dest::Skip; break;
        }
    }
    // clang-format on

    Font* FontBeingDefined() {
        if (state_.dest != Dest::FontTable || !defining_) return nullptr;
        formats_.clear();  // made with the table as it was
        return defining_;
    }

    void ColorComponent(int& component, int param) {
        if (state_.dest != Dest::ColorTable) return;
        component = std::clamp(param, 0, 255);
        color_.set = true;
    }

    // \uN counts N as signed 16 bits; larger values are taken as code points as they are.
    void Unicode(int param) {
        std::int64_t v = param;
        if (v < 0) v += 65536;
        ucSkip_ = state_.uc;
        if (v < 0 || v > 0x10FFFF) return Put(Replacement);
        const auto c = static_cast<char32_t>(v);
        if (c >= 0xD800 && c <= 0xDBFF) {
            DropHighSurrogate();
            high_ = c;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            if (high_ == 0) return Put(Replacement);
            const char32_t pair = 0x10000 + ((high_ - 0xD800) << 10) + (c - 0xDC00);
            high_ = 0;
            Store(pair);
        } else {
            Put(c);
        }
    }

    void DropHighSurrogate() {
        if (high_ == 0) return;
        high_ = 0;
        Store(Replacement);
    }

    void Put(char32_t c) {
        DropLead();
        DropHighSurrogate();
        Store(c);
    }

    void Store(char32_t c) {
        switch (state_.dest) {
            case Dest::Text:
                return Append(c);
            case Dest::FontTable:
                return FontNameChar(c);
            case Dest::ColorTable:
                if (c == ';') {
                    if (colors_.size() < MaxColors) colors_.push_back(color_);
                    color_ = {};
                    formats_.clear();
                }
                return;
            case Dest::Skip:
                return;
        }
    }

    void FontNameChar(char32_t c) {
        if (!defining_ || defining_->named) return;
        formats_.clear();
        if (c == ';')
            defining_->named = true;
        else if (c >= 0x20 && defining_->name.size() < MaxFontName)
            defining_->name += QString::fromUcs4(&c, 1);
    }

    void Append(char32_t c) {
        if (cut_ || state_.chr.hidden || (c < 0x20 && c != '\t')) return;
        if (c == 0x2029) return Break();
        if (c == 0x2028)
            height_.LineEnd(Em());
        else
            height_.Char(Em(), c == '\t');
        if (StopWhenFull()) return;
        // Qt reads these as its own block and frame marks.
        if (c == 0xFDD0 || c == 0xFDD1 || (c >= 0xD800 && c <= 0xDFFF)) c = Replacement;
        if (pending_.isEmpty()) {
            pendingChar_ = state_.chr;
        } else if (!(pendingChar_ == state_.chr) && runCredit_ >= RunSpacing) {
            runCredit_ -= RunSpacing;
            Flush();
            pendingChar_ = state_.chr;
        }
        runCredit_ = std::min(runCredit_ + 1, RunAllowance * RunSpacing);
        if (longWords_.BreakBefore(c)) {
            pending_ += QChar(LongWordBreaker::BreakChar);
            if (blockChars_ >= MaxBlockChars) ContinueBlock();
        }
        if (c > 0xFFFF) {
            pending_ += QChar(QChar::highSurrogate(c));
            pending_ += QChar(QChar::lowSurrogate(c));
        } else {
            pending_ += QChar(static_cast<char16_t>(c));
        }
        if (++blockChars_ >= MaxBlockChars && LongWordBreaker::MayBreakAt(c)) ContinueBlock();
    }

    // A view lays a block out whole before it shows any of it, and lays out first the
    // blocks it shows: a paragraph of more than MaxBlockChars characters goes on in a new
    // block at its next place to break, so that the guide appears at once however long
    // its paragraphs are. The space above and the first-line indent stay with the first
    // block, the space below with the last.
    void ContinueBlock() {
        height_.LineEnd(Em());
        Flush();
        QTextBlockFormat ending = CurrentBlockFormat();
        ending.setBottomMargin(0);
        cursor_.setBlockFormat(ending);
        continued_ = true;
        cursor_.insertBlock(CurrentBlockFormat(), CharFormat(state_.chr));
        blockChars_ = 0;
    }

    QTextBlockFormat CurrentBlockFormat() {
        QTextBlockFormat f = BlockFormatNow();
        if (continued_) {
            f.setTopMargin(0);
            f.setTextIndent(0);
        }
        return f;
    }

    // A paragraph takes the paragraph formats in effect at its end.
    void Break() {
        if (state_.dest != Dest::Text || cut_) return;
        DropLead();
        DropHighSurrogate();
        height_.LineEnd(Em());
        height_.Space((state_.para.before + state_.para.after) / TwipsPerPixel);
        if (StopWhenFull()) return;
        Flush();
        cursor_.setBlockFormat(CurrentBlockFormat());
        cursor_.insertBlock(BlockFormatNow(), CharFormat(state_.chr));
        blockFormatted_ = true;
        continued_ = false;
        blockChars_ = 0;
        longWords_.Reset();
    }

    // The guide's view takes so much text and no more: the rest of the file is left out.
    bool StopWhenFull() {
        if (!height_.Full()) return false;
        cut_ = true;
        done_ = true;
        return true;
    }

    // The size of the current font in pixels: half-points at 96 pixels an inch.
    double Em() const { return state_.chr.halfPoints * 2 / 3.0; }

    // The block format of the paragraph state now, made again only when it changes.
    const QTextBlockFormat& BlockFormatNow() {
        if (!blockFormatted_ || !(appliedPara_ == state_.para)) {
            appliedPara_ = state_.para;
            block_ = BlockFormat(appliedPara_);
        }
        return block_;
    }

    void Flush() {
        if (pending_.isEmpty()) return;
        if (!blockFormatted_ || !(appliedPara_ == state_.para)) {
            cursor_.setBlockFormat(CurrentBlockFormat());
            blockFormatted_ = true;
        }
        cursor_.insertText(pending_, CharFormat(pendingChar_));
        pending_.clear();
    }

    const Font* FindFont(int index) const {
        const auto it = fonts_.find(index);
        return it == fonts_.end() ? nullptr : &it->second;
    }

    std::optional<QColor> ColorAt(int index) const {
        if (index < 0 || static_cast<std::size_t>(index) >= colors_.size()) return std::nullopt;
        const ColorEntry& e = colors_[static_cast<std::size_t>(index)];
        if (!e.set) return std::nullopt;
        return QColor(e.r, e.g, e.b);
    }

    // The code page for a byte here: the font's own if it names one, else the document's.
    // A document that names more code pages than any real one reads the others as the
    // fallback code page.
    const CodePage& PageNow() {
        const Font* font = state_.dest == Dest::FontTable
                               ? defining_
                               : FindFont(state_.chr.font < 0 ? defaultFont_ : state_.chr.font);
        const int number = font && font->codePage ? font->codePage : codePage_;
        if (page_ && page_->Number() == number) return *page_;
        const int known =
            pages_.size() < MaxCodePages || pages_.count(number) ? number : CodePage::Fallback;
        page_ = &pages_.try_emplace(known, known).first->second;
        return *page_;
    }

    // Formats are made once for each state: a document switches among a few many times.
    const QTextCharFormat& CharFormat(const CharState& s) {
        const auto it = formats_.find(s);
        if (it != formats_.end()) return it->second;
        return formats_.emplace(s, MakeCharFormat(s)).first->second;
    }

    QTextCharFormat MakeCharFormat(const CharState& s) const {
        QTextCharFormat f;
        f.setFontWeight(s.bold ? QFont::Bold : QFont::Normal);
        f.setFontItalic(s.italic);
        f.setFontUnderline(s.underline);
        f.setFontStrikeOut(s.strike);
        f.setFontPointSize(s.halfPoints / 2.0);
        f.setVerticalAlignment(s.vertical == 1   ? QTextCharFormat::AlignSuperScript
                               : s.vertical == 2 ? QTextCharFormat::AlignSubScript
                                                 : QTextCharFormat::AlignNormal);
        if (const Font* font = FindFont(s.font < 0 ? defaultFont_ : s.font)) {
            const QString name = font->name.trimmed();
            if (!name.isEmpty()) f.setFontFamilies({name});
            f.setFontStyleHint(font->hint);
            f.setFontFixedPitch(font->fixedPitch);
        }
        if (const auto c = ColorAt(s.fg)) f.setForeground(*c);
        if (s.bg > 0)
            if (const auto c = ColorAt(s.bg)) f.setBackground(*c);
        return f;
    }

    const char* data_;
    qsizetype size_;
    qsizetype pos_ = 0;
    bool done_ = false;
    QTextCursor cursor_;

    GroupState state_;
    std::vector<GroupState> saved_;
    std::size_t excess_ = 0;  // groups opened beyond MaxSavedGroups
    GroupState excessEntry_;  // the state where they began
    int ucSkip_ = 0;
    char32_t high_ = 0;  // a high surrogate waiting for its low half

    int codePage_ = 1252;
    int defaultFont_ = 0;
    std::map<int, Font> fonts_;
    Font* defining_ = nullptr;  // the font table entry being read
    std::vector<ColorEntry> colors_;
    ColorEntry color_;
    std::map<int, CodePage> pages_;
    const CodePage* page_ = nullptr;  // the last one used
    std::uint8_t lead_ = 0;           // a lead byte waiting for its second byte
    const CodePage* leadPage_ = nullptr;
    std::unordered_map<CharState, QTextCharFormat, CharStateHash> formats_;
    QTextBlockFormat block_;  // of appliedPara_
    LongWordBreaker longWords_;
    int runCredit_ = RunAllowance * RunSpacing;  // a format change takes RunSpacing
    int blockChars_ = 0;                         // characters in the block being filled
    bool continued_ = false;  // it carries on a paragraph begun in an earlier block
    GuideHeight height_;
    bool cut_ = false;  // the text stopped before the end of the file

    QString pending_;  // text not yet inserted, all in pendingChar_
    CharState pendingChar_;
    ParaState appliedPara_;
    bool blockFormatted_ = false;
};

qsizetype RtfStart(const QByteArray& bytes) {
    qsizetype i = 0;
    while (i < bytes.size() && (bytes[i] == ' ' || (bytes[i] >= '\t' && bytes[i] <= '\r'))) ++i;
    return bytes.mid(i, 5) == "{\\rtf" ? i : -1;
}

}  // namespace

bool LooksLikeRtf(const QByteArray& bytes) {
    return RtfStart(bytes) >= 0;
}

bool ReadRtf(const QByteArray& bytes, QTextDocument& doc, bool* cut) {
    const qsizetype start = RtfStart(bytes);
    if (start < 0) return false;
    const bool undo = doc.isUndoRedoEnabled();
    doc.setUndoRedoEnabled(false);  // a loaded document starts with nothing to undo
    doc.clear();
    const bool stopped = Reader(bytes, doc).Run(start);
    if (cut) *cut = stopped;
    doc.setUndoRedoEnabled(undo);
    return true;
}
