#include "rtf_parser.h"

#include <QString>
#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <string_view>
#include <vector>

#include "code_page.h"
#include "rtf_document.h"
#include "rtf_words.h"

namespace {

// Groups nested deeper are still read, but share the state saved where the first of them
// opened: real documents nest a few dozen levels, and a file of braces must not cost
// memory per brace.
constexpr std::size_t MaxSavedGroups = 1024;
constexpr qsizetype MaxFontName = 128;
constexpr std::size_t MaxColors = 65536;
constexpr std::size_t MaxCodePages = 64;
// Word's own limits (1638 pt, 22 inches) keep Qt's layout away from absurd sizes; at
// least 2 points, since Qt shrinks super- and subscripts and refuses a size of 0.
constexpr int MinHalfPoints = 4;
constexpr int MaxHalfPoints = 3276;
constexpr int MaxTwips = 31680;
constexpr char32_t Replacement = CodePage::Replacement;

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

enum class Dest : std::uint8_t { Text, Skip, FontTable, ColorTable };

struct GroupState {
    RtfCharState chr;
    RtfParaState para;
    Dest dest = Dest::Text;
    int uc = 1;  // fallback characters after each \u
};

// One pass over the bytes; groups are kept on an explicit stack, never on the C++ one.
class Parser {
public:
    Parser(const QByteArray& bytes, RtfTables& tables, RtfDocumentBuilder& out)
        : data_(bytes.constData()), size_(bytes.size()), tables_(tables), out_(out) {}

    void Run(qsizetype start) {
        pos_ = start;
        // The document stops taking text once it is full: the rest of the file is left out.
        while (pos_ < size_ && !done_ && !out_.Cut()) {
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
        out_.Finish(state_.para);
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
            done_ = true;  // the document's own group ends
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
        else if (const char32_t symbol = RtfSymbolChar(c))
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

        const RtfWordInfo info = LookUpRtfWord(name);
        if (info.word == RtfWord::Binary) {
            // Raw bytes follow: they are data whatever they look like.
            pos_ += std::min<qsizetype>(std::max(param, 0), size_ - pos_);
            TakeFallback();
            return;
        }
        if (TakeFallback() || state_.dest == Dest::Skip) return;
        Apply(info, hasParam, param);
    }

    // clang-format off
    void Apply(RtfWordInfo info, bool hasParam, int param) {
        RtfCharState& chr = state_.chr;
        RtfParaState& para = state_.para;
        const bool on = !hasParam || param != 0;
        switch (info.word) {
            case RtfWord::Ignored: break;
            case RtfWord::Par: Break(); break;
            case RtfWord::Line: Put(0x2028); break;
            case RtfWord::Tab: Put('\t'); break;
            case RtfWord::Char: Put(info.ch); break;
            case RtfWord::Bold: chr.bold = on; break;
            case RtfWord::Italic: chr.italic = on; break;
            case RtfWord::Underline: chr.underline = on; break;
            case RtfWord::UnderlineNone: chr.underline = false; break;
            case RtfWord::Strike: chr.strike = on; break;
            case RtfWord::Hidden: chr.hidden = on; break;
            case RtfWord::Super: chr.vertical = 1; break;
            case RtfWord::Sub: chr.vertical = 2; break;
            case RtfWord::NoSuperSub: chr.vertical = 0; break;
            case RtfWord::Plain: chr = RtfCharState{}; break;
            case RtfWord::FontSize:
                chr.halfPoints =
                    hasParam ? std::clamp(param, MinHalfPoints, MaxHalfPoints) : RtfDefaultHalfPoints;
                break;
            case RtfWord::Font:
                if (state_.dest == Dest::FontTable)
                    defining_ = &tables_.fonts[param];
                else
                    chr.font = std::max(param, 0);
                break;
            case RtfWord::Foreground: chr.fg = std::max(param, 0); break;
            case RtfWord::Background: chr.bg = std::max(param, 0); break;
            case RtfWord::ParDefault: para = RtfParaState{}; break;
            case RtfWord::AlignLeft: para.align = 0; break;
            case RtfWord::AlignCenter: para.align = 1; break;
            case RtfWord::AlignRight: para.align = 2; break;
            case RtfWord::AlignJustify: para.align = 3; break;
            case RtfWord::LeftIndent: para.left = std::clamp(param, 0, MaxTwips); break;
            case RtfWord::RightIndent: para.right = std::clamp(param, 0, MaxTwips); break;
            case RtfWord::FirstIndent: para.first = std::clamp(param, -MaxTwips, MaxTwips); break;
            case RtfWord::SpaceBefore: para.before = std::clamp(param, 0, MaxTwips); break;
            case RtfWord::SpaceAfter: para.after = std::clamp(param, 0, MaxTwips); break;
            case RtfWord::DocCodePage: codePage_ = param; break;
            case RtfWord::Ansi: codePage_ = 1252; break;
            case RtfWord::Mac: codePage_ = 10000; break;
            case RtfWord::Pc: codePage_ = 437; break;
            case RtfWord::Pca: codePage_ = 850; break;
            case RtfWord::DefaultFont: tables_.defaultFont = param; break;
            case RtfWord::Charset:
                if (RtfFont* font = FontBeingDefined()) font->codePage = CodePageOfCharset(param);
                break;
            case RtfWord::FontCodePage:
                if (RtfFont* font = FontBeingDefined()) font->codePage = std::max(param, 0);
                break;
            case RtfWord::FontKind:
                if (RtfFont* font = FontBeingDefined()) {
                    font->hint = static_cast<QFont::StyleHint>(info.ch);
                    if (font->hint == QFont::Monospace) font->fixedPitch = true;
                }
                break;
            case RtfWord::Pitch:
                // A fixed-pitch font of no stated kind is still monospaced.
                if (RtfFont* font = FontBeingDefined(); font && param == 1) {
                    font->fixedPitch = true;
                    if (font->hint == QFont::AnyStyle) font->hint = QFont::Monospace;
                }
                break;
            case RtfWord::Unicode: Unicode(param); break;
            case RtfWord::UnicodeSkip: state_.uc = hasParam ? std::max(param, 0) : 1; break;
            case RtfWord::Binary: break;
            case RtfWord::Red: ColorComponent(color_.r, param); break;
            case RtfWord::Green: ColorComponent(color_.g, param); break;
            case RtfWord::Blue: ColorComponent(color_.b, param); break;
            case RtfWord::FontTable: state_.dest = Dest::FontTable; break;
            case RtfWord::ColorTable: state_.dest = Dest::ColorTable; break;
            case RtfWord::SkipGroup: state_.dest = Dest::Skip; break;
        }
    }
    // clang-format on

    RtfFont* FontBeingDefined() {
        if (state_.dest != Dest::FontTable || !defining_) return nullptr;
        out_.TablesChanged();  // made with the table as it was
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
                return out_.Text(c, state_.chr, state_.para);
            case Dest::FontTable:
                return FontNameChar(c);
            case Dest::ColorTable:
                if (c == ';') {
                    if (tables_.colors.size() < MaxColors) tables_.colors.push_back(color_);
                    color_ = {};
                    out_.TablesChanged();
                }
                return;
            case Dest::Skip:
                return;
        }
    }

    void FontNameChar(char32_t c) {
        if (!defining_ || defining_->named) return;
        out_.TablesChanged();
        if (c == ';')
            defining_->named = true;
        else if (c >= 0x20 && defining_->name.size() < MaxFontName)
            defining_->name += QString::fromUcs4(&c, 1);
    }

    // The code page for a byte here: the font's own if it names one, else the document's.
    // A document that names more code pages than any real one reads the others as the
    // fallback code page.
    const CodePage& PageNow() {
        const RtfFont* font =
            state_.dest == Dest::FontTable ? defining_ : tables_.FontOf(state_.chr);
        const int number = font && font->codePage ? font->codePage : codePage_;
        if (page_ && page_->Number() == number) return *page_;
        const int known =
            pages_.size() < MaxCodePages || pages_.count(number) ? number : CodePage::Fallback;
        page_ = &pages_.try_emplace(known, known).first->second;
        return *page_;
    }

    // A paragraph takes the paragraph formats in effect at its end.
    void Break() {
        if (state_.dest != Dest::Text || out_.Cut()) return;
        DropLead();
        DropHighSurrogate();
        out_.Paragraph(state_.chr, state_.para);
    }

    const char* data_;
    qsizetype size_;
    qsizetype pos_ = 0;
    bool done_ = false;
    RtfTables& tables_;
    RtfDocumentBuilder& out_;

    GroupState state_;
    std::vector<GroupState> saved_;
    std::size_t excess_ = 0;  // groups opened beyond MaxSavedGroups
    GroupState excessEntry_;  // the state where they began
    int ucSkip_ = 0;
    char32_t high_ = 0;  // a high surrogate waiting for its low half

    int codePage_ = 1252;
    RtfFont* defining_ = nullptr;  // the font table entry being read
    RtfColor color_;               // the colour table entry being read
    std::map<int, CodePage> pages_;
    const CodePage* page_ = nullptr;  // the last one used
    std::uint8_t lead_ = 0;           // a lead byte waiting for its second byte
    const CodePage* leadPage_ = nullptr;
};

}  // namespace

void ParseRtf(const QByteArray& bytes, qsizetype start, RtfTables& tables,
              RtfDocumentBuilder& out) {
    Parser(bytes, tables, out).Run(start);
}
