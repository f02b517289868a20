#pragma once
// Conversions from double to integer that are defined for every input.

#include <cmath>
#include <cstdint>
#include <limits>

// Truncates toward zero; values outside the 64-bit range saturate, NaN gives the
// most negative value so that it never passes a "within tolerance" test.
inline std::int64_t TruncateToInt64(double v) {
    constexpr double limit = 9223372036854775808.0;  // 2^63
    if (v >= limit) return std::numeric_limits<std::int64_t>::max();
    if (v > -limit) return static_cast<std::int64_t>(v);
    return std::numeric_limits<std::int64_t>::min() + 1;
}
