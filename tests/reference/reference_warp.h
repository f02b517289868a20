#pragma once
// A plain, step-by-step field warp, written straight from the algorithm with no
// speed-ups. The engine must give the same pixels, bit for bit.

#include <cstdint>
#include <vector>

#include "geometry.h"
#include "warp.h"

struct ReferencePicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 0x00BBGGRR, row after row

    std::uint32_t Get(int x, int y) const;  // InvalidColor outside
    void Set(int x, int y, std::uint32_t c);
};

// table must have room for pairCount + 4 pairs; the border pairs go into the slots
// after the user's and pairCount is back to its value on return.
void ReferenceWarp(std::vector<LinePair>& table, int& pairCount, WorkArea area,
                   const ReferencePicture& source, ReferencePicture& target,
                   const WarpParams& params, bool fixBorders, std::vector<int>* rowsReported);
