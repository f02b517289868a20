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

// Truncates toward zero; values outside the 32-bit range and NaN give INT32_MIN, the
// "integer indefinite" that the processor's own conversion produces for them.
inline std::int32_t TruncateToInt32(double v) {
    if (v > -2147483649.0 && v < 2147483648.0) return static_cast<std::int32_t>(v);
    return std::numeric_limits<std::int32_t>::min();
}
