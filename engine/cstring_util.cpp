#include "cstring_util.h"

#include <cctype>

std::size_t BoundedLength(char* text) {
    constexpr std::size_t limit = 255;
    std::size_t n = 0;
    while (text[n] != '\0') {
        if (n == limit) {
            text[n] = '\0';
            return limit;
        }
        ++n;
    }
    return n;
}

namespace {
int Lowered(char c) {
    // Only the unsigned-char range may be handed to tolower; the result keeps the
    // signed 8-bit reading of the byte.
    const int lowered = std::tolower(static_cast<unsigned char>(c));
    return static_cast<signed char>(static_cast<unsigned char>(lowered));
}
}  // namespace

int CompareCString(const char* a, const char* b, bool caseSensitive) {
    for (std::size_t i = 0;; ++i) {
        if (a[i] == '\0' && b[i] == '\0') return 0;
        const int ca = caseSensitive ? static_cast<signed char>(a[i]) : Lowered(a[i]);
        const int cb = caseSensitive ? static_cast<signed char>(b[i]) : Lowered(b[i]);
        const int d = ca - cb;
        if (d != 0) return d;
    }
}
