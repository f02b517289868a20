/*
 * Splits a frame pattern once into the text before and after its number, then makes each file name
 * by joining the two around the digits.
 */
#include "frame_pattern.h"

bool ParseFramePattern(const QByteArray& pattern, FramePattern& out, QString& problem) {
    FramePattern parsed;
    bool found = false;
    // Literal bytes go to the part that side points at, which changes from before to after once
    // the number's place is found.
    QByteArray* side = &parsed.before;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            side->append(pattern[i]);
            continue;
        }
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            side->append('%');
            ++i;
            continue;
        }
        // %d or %0Nd
        qsizetype at = i + 1;
        int width = 0;
        // A width is 0 and one digit from 1 to 9: %04d gives 4, while %4d, %0d and %12d fail at
        // the test for d.
        if (at + 1 < pattern.size() && pattern[at] == '0' && pattern[at + 1] >= '1' &&
            pattern[at + 1] <= '9') {
            width = pattern[at + 1] - '0';
            at += 2;
        }
        if (at >= pattern.size() || pattern[at] != 'd') {
            problem = "the frame pattern may hold only %d, %0Nd (N from 1 to 9) and %%";
            return false;
        }
        if (found) {
            problem = "the frame pattern holds more than one %d";
            return false;
        }
        found = true;
        parsed.width = width;
        side = &parsed.after;
        i = at;
    }
    if (!found) {
        problem = "the frame pattern needs a %d or %0Nd for the frame number";
        return false;
    }
    // out is set only here, so a refused pattern leaves it as it was.
    out = parsed;
    return true;
}

int DigitsOf(long long number) {
    int digits = 1;
    for (; number >= 10; number /= 10) ++digits;
    return digits;
}

QByteArray FrameName(const FramePattern& pattern, long long number) {
    QByteArray digits = QByteArray::number(number);
    // The width is a minimum: with 4, 7 becomes 0007 and 12345 stays whole.
    if (digits.size() < pattern.width)
        digits.prepend(QByteArray(pattern.width - digits.size(), '0'));
    return pattern.before + digits + pattern.after;
}
