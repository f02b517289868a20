#pragma once
// One palette of 256 colours for a whole sequence, and frames mapped onto it.
//
// The colours of every frame are counted in cells 8 levels wide (32 a channel), each
// cell holding its count and its exact sums, so that a palette colour is the true mean of
// the pixels it stands for. The cells are cut into 256 boxes: each time, the box with the
// largest squared error is cut across whichever channel, at whichever place, leaves
// the least squared error in its two halves.
//
// Frames are mapped to the nearest palette colour after an 8 x 8 ordered dither: a pixel's
// index depends on the pixel alone, so that what stays still in the picture stays still
// in the animation (error diffusion would make it crawl).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gif {

constexpr int PaletteSize = 256;

class ColourCounts {
public:
    ColourCounts();
    // Pixels given as packed R, G, B bytes.
    void Add(const std::uint8_t* rgb, std::size_t pixels);
    // PaletteSize colours as 0xffRRGGBB; entries beyond the colours found are black.
    std::vector<std::uint32_t> Palette() const;

    struct Cell {
        std::uint64_t count = 0;
        std::uint64_t sum[3] = {};
        std::uint64_t squares = 0;  // of all three channels together
    };

private:
    std::vector<Cell> cells_;
};

// Learns the palette's neighbourhoods as it goes: one mapper serves one thread.
class PaletteMapper {
public:
    explicit PaletteMapper(const std::vector<std::uint32_t>& palette);
    // Indices of width x height packed R, G, B pixels, one byte each, rows `stride` apart.
    void Map(const std::uint8_t* rgb, int width, int height, std::uint8_t* indices, int stride);
    // The index of the palette colour nearest to (r, g, b), the lowest of equals.
    int Nearest(int r, int g, int b);

private:
    struct Span {
        std::uint32_t first = 0, count = 0;
        bool known = false;
    };
    void FindCandidates(int cell);

    std::vector<std::uint32_t> palette_;
    // For each cell of 8 levels a channel, once a colour in it was asked for: the entries
    // that can be nearest to a colour in it, those not farther from the cell than some
    // entry is from all of it, in index order.
    std::vector<Span> cells_;
    std::vector<std::uint8_t> candidates_;
};

}  // namespace gif
