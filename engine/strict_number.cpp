/*
 * Parses arguments with std::from_chars and writes the caller's outputs only once every check has
 * passed, so a refused argument leaves them unchanged.
 */
#include "strict_number.h"

#include <charconv>
#include <cmath>

namespace {
// from_chars takes no leading plus, so one is dropped here; "+-5" keeps its plus and is refused.
std::string_view WithoutPlus(std::string_view text) {
    if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+')
        text.remove_prefix(1);
    return text;
}
}  // namespace

bool ReadStrictDouble(std::string_view text, double& value) {
    text = WithoutPlus(text);
    double v = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars reads "inf" and "nan" too, and stops at the x of "12x" without an error.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) return false;
    value = v;
    return true;
}

bool ReadStrictInt(std::string_view text, long long low, long long high, long long& value) {
    text = WithoutPlus(text);
    long long v = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (error != std::errc() || end != text.data() + text.size() || v < low || v > high)
        return false;
    value = v;
    return true;
}

bool ReadStrictSize(std::string_view text, int high, int& width, int& height) {
    // The first x splits, so "640x480x2" fails on "480x2".
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos) return false;
    long long w = 0, h = 0;
    if (!ReadStrictInt(text.substr(0, x), 1, high, w) ||
        !ReadStrictInt(text.substr(x + 1), 1, high, h))
        return false;
    // Both are at most high, an int, so the casts lose nothing.
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}
