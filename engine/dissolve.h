#pragma once
// The cross-dissolve of two pictures of a morph, in integers: equal pixels stay equal,
// which the warp's own colour blend does not promise.

#include <cstddef>
#include <cstdint>

// m = round(t·65536), halves rounded up; t in [0, 1].
std::uint32_t DissolveWeight(double t);

// Per channel of two colours 0x00BBGGRR: ⌊(2·(c0·(65536 − m) + c1·m) + 65536) / 131072⌋.
std::uint32_t DissolveColor(std::uint32_t c0, std::uint32_t c1, std::uint32_t m);

// out[i] = DissolveColor(a[i], b[i], m) for n pixels; out may be a or b.
void Dissolve(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t* out, std::size_t n,
              std::uint32_t m);
