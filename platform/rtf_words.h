#pragma once
// The part of RTF's vocabulary the guide reader uses: its control words, its control
// symbols and the code pages of font charsets.

#include <cstdint>
#include <string_view>

// clang-format off
enum class RtfWord : std::uint8_t {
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

struct RtfWordInfo {
    RtfWord word = RtfWord::Ignored;
    char16_t ch = 0;  // the character of a Word::Char, the style hint of a Word::FontKind
};

// The meaning of a control word; Ignored for a word the reader does not use.
RtfWordInfo LookUpRtfWord(std::string_view name);

// The character a control symbol stands for, or 0 for symbols without text.
char32_t RtfSymbolChar(char c);

// The code page of a font's \fcharset, or 0 for the document's own: writers often put
// the Western charset on every font whatever the document's code page.
int CodePageOfCharset(int charset);
