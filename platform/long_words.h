#pragma once
// Places to break very long words and very long lines.
//
// Qt lays out a word that does not fit on a line once more from where the line starts, up
// to the word's end, for every line the word fills: a word of many thousands of characters
// takes time that grows with its square (and with the number of format changes in it).
// Real words are far shorter. A longer run of characters without a place to break gets an
// invisible one, a zero-width space, after every MaxUnbroken characters, so that laying
// out stays linear in the length of the text.

#include <QString>

class LongWordBreaker {
public:
    static constexpr int MaxUnbroken = 256;
    // A view lays a paragraph out whole before it shows any of it: one longer than this
    // goes on in a new paragraph at its next place to break.
    static constexpr int MaxLineChars = 16384;
    static constexpr char16_t BreakChar = 0x200B;  // zero-width space

    // True when a zero-width space must go before c.
    bool BreakBefore(char32_t c) {
        if (MayBreakAt(c)) {
            run_ = 0;
            return false;
        }
        if (++run_ <= MaxUnbroken) return false;
        run_ = 1;
        return true;
    }
    // A paragraph ends.
    void Reset() { run_ = 0; }

    // Spaces and line ends; a no-break space and a figure space do not count.
    static bool MayBreakAt(char32_t c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0x1680 ||
               (c >= 0x2000 && c <= 0x200B && c != 0x2007) || c == 0x2028 || c == 0x2029 ||
               c == 0x205F || c == 0x3000;
    }

private:
    int run_ = 0;
};

// text with a zero-width space wherever LongWordBreaker asks for one.
QString BreakLongWords(const QString& text);

// text with a line end after the first place to break at or past MaxLineChars characters
// of a line. A line ends at LF, at CR and at CR LF, as Qt's plain text has it.
QString BreakLongLines(const QString& text);
