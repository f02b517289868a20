/*
 * Both functions scan the text once and, at each insertion, copy the stretch since the last one;
 * text that needs none comes back as it was.
 */
#include "long_words.h"

QString BreakLongWords(const QString& text) {
    LongWordBreaker breaker;
    QString out;
    qsizetype copied = 0;  // text before this index is in out
    for (qsizetype at = 0; at < text.size(); ++at) {
        // The two halves of a surrogate pair count as one character and stay together.
        if (text[at].isLowSurrogate() && at > 0 && text[at - 1].isHighSurrogate()) continue;
        // In 600 letters without a space, breaks go before index 256 and index 512.
        if (!breaker.BreakBefore(text[at].unicode())) continue;
        if (out.isEmpty()) out.reserve(text.size() + text.size() / LongWordBreaker::MaxUnbroken);
        out += QStringView(text).sliced(copied, at - copied);
        out += QChar(LongWordBreaker::BreakChar);
        copied = at;
    }
    // A break needs 256 characters before it, so copied is 0 only when nothing was inserted.
    if (copied == 0) return text;
    out += QStringView(text).sliced(copied);
    return out;
}

QString BreakLongLines(const QString& text) {
    QString out;
    qsizetype copied = 0;  // text before this index is in out
    int lineChars = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const char16_t c = text[at].unicode();
        if (c == '\n' || c == '\r') {
            lineChars = 0;
            continue;
        }
        // The count goes up first, so the character broken at is counted and stays on the old
        // line; a surrogate pair counts as two here.
        if (++lineChars < LongWordBreaker::MaxLineChars || !LongWordBreaker::MayBreakAt(c))
            continue;
        if (out.isEmpty()) out.reserve(text.size() + text.size() / LongWordBreaker::MaxLineChars);
        out += QStringView(text).sliced(copied, at + 1 - copied);
        out += QLatin1Char('\n');
        copied = at + 1;
        lineChars = 0;
    }
    if (copied == 0) return text;
    out += QStringView(text).sliced(copied);
    return out;
}
