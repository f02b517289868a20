#include "parse_real.h"

#include <cmath>
#include <cstdint>

#include "cstring_util.h"

namespace {
constexpr std::int64_t ExponentLimit = 2147483647;  // largest 32-bit signed exponent

struct ParseState {
    bool negative = false;
    bool pointSeen = false;
    int exponentState = 0;
    bool exponentNegative = false;
    double integerPart = 0.0;
    double fractionPart = 0.0;
    int fractionDigits = 0;
    // Held wider than 32 bits and saturated, so that an absurd exponent is noticed
    // instead of wrapping around.
    std::int64_t exponent = 0;
};

void TakeCharacter(ParseState& s, char c) {
    if (c == '.') {
        if (!s.pointSeen && s.exponentState == 0) s.pointSeen = true;
    } else if (c == 'E' || c == 'e') {
        if (s.exponentState == 0) s.exponentState = 1;
    } else if (c == '-' && s.exponentState == 1) {
        s.exponentNegative = true;
        s.exponentState = 2;
    } else if (c == '+' && s.exponentState == 1) {
        s.exponentState = 2;
    } else if (c >= '0' && c <= '9') {
        const int d = c - '0';
        if (s.exponentState == 0 && !s.pointSeen) {
            s.integerPart = s.integerPart * 10 + d;
        } else if (s.exponentState == 0) {
            s.fractionPart = s.fractionPart * 10 + d;
            ++s.fractionDigits;
        } else {
            s.exponent = s.exponent * 10 + d;
            if (s.exponent > ExponentLimit) s.exponent = ExponentLimit + 1;
            ++s.exponentState;
        }
    }
}
}  // namespace

double ParseReal(char* text, bool* outOfRange) {
    const std::size_t n = BoundedLength(text);
    ParseState s;
    std::size_t i = 0;
    if (n > 0 && text[0] == '-') {
        s.negative = true;
        i = 1;
    } else if (n > 0 && text[0] == '+') {
        i = 1;
    }
    for (; i < n; ++i) TakeCharacter(s, text[i]);

    double value = s.integerPart + s.fractionPart / std::pow(10.0, s.fractionDigits);
    // The power of ten is applied one step at a time; once the value is 0 or infinite
    // further steps cannot change it, so the loop ends there.
    for (std::int64_t k = 0; k < s.exponent && value != 0.0 && !std::isinf(value); ++k)
        value = s.exponentNegative ? value / 10 : value * 10;
    if (s.negative) value = -value;

    if (outOfRange) *outOfRange = s.exponent > ExponentLimit || std::isinf(value);
    return value;
}
