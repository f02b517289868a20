#pragma once
// What the tiled row kernels of every build share (RowTiles, row_kernels.h): the lanes
// of a tile whose weight the guard could not prove, and pow's weights for them.

#include <bit>
#include <cmath>

#include "row_kernels.h"

// The pair of a tile whose lanes (bit i for pixel x + i) need pow.
struct TileFlag {
    int pair;
    unsigned flagged;
};

// The lanes that need pow get its weight, from the base q that their slot's w (an array
// of vectors, lane after lane) holds.
template <class Slot>
[[gnu::noinline]] void SettleFlagged(const TileFlag* flags, int count, double b, Slot* slots) {
    const PowFunction pow = WeightPow();
    for (int f = 0; f < count; ++f) {
        auto* w = reinterpret_cast<double*>(slots[flags[f].pair].w);
        for (unsigned bits = flags[f].flagged; bits != 0; bits &= bits - 1) {
#ifdef LINTROPE_CHECK_WEIGHTS
            CountFallbackWeight();
#endif
            const int i = std::countr_zero(bits);
            w[i] = pow(w[i], b);
        }
    }
}
