/*
 * Blends two colour arrays in 16.16 fixed point: DissolveWeight turns t into the m that
 * DissolveColor applies to each pixel.
 */
#include "dissolve.h"

#include <cmath>
#include <initializer_list>

std::uint32_t DissolveWeight(double t) {
    // t·65536 is exact; its fraction is taken exactly, so a half is seen as a half.
    const double scaled = t * 65536.0;
    const double whole = std::floor(scaled);
    return static_cast<std::uint32_t>(whole) + (scaled - whole >= 0.5 ? 1 : 0);
}

std::uint32_t DissolveColor(std::uint32_t c0, std::uint32_t c1, std::uint32_t m) {
    std::uint32_t result = 0;
    for (const int shift : {0, 8, 16}) {
        // m must not exceed 65536, or the unsigned 65536 - m wraps.
        const std::uint64_t v0 = (c0 >> shift) & 0xFF, v1 = (c1 >> shift) & 0xFF;
        // Adding half the divisor rounds halves up: 10 and 11 at m = 32768 give 1441792 / 131072 =
        // 11.
        const std::uint64_t value = (2 * (v0 * (65536 - m) + v1 * m) + 65536) / 131072;
        result |= static_cast<std::uint32_t>(value) << shift;
    }
    return result;
}

void Dissolve(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t* out, std::size_t n,
              std::uint32_t m) {
    for (std::size_t i = 0; i < n; ++i) out[i] = DissolveColor(a[i], b[i], m);
}
