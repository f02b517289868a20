/*
 * Reduces 24-bit pictures to 256 colours in two phases. First the pixels of all frames are added
 * to a grid of cells, whose totals are enough to cut the colour space into boxes and average each,
 * without a second look at the pixels. Then a mapper built from that palette dithers each pixel
 * and looks up its nearest entry. The lookup uses the same grid: the first colour asked for in a
 * cell settles which entries can win there, and later ones search that short list. Add must
 * therefore have seen every frame before Palette is called.
 */
#include "gif_palette.h"

#include <algorithm>
#include <climits>

namespace gif {
namespace {

// Five of a level's eight bits choose its cell: level 200 falls in cell 25, and the grid has 32 x
// 32 x 32 = 32768 cells.
constexpr int CellBits = 5;
constexpr int CellsPerChannel = 1 << CellBits;

// The first channel takes the highest bits: cell {1, 2, 3} is 1024 + 64 + 3 = 1091. FindCandidates
// unpacks this same layout.
int CellOf(const int c[3]) {
    return c[0] << (2 * CellBits) | c[1] << CellBits | c[2];
}

// A box of cells, inclusive on both ends, with the totals of the pixels inside.
struct Box {
    int lo[3], hi[3];
    ColourCounts::Cell total;
    double error = 0;  // squared distance of its pixels from their mean
};

// The sum of squares less the squared sums over the count, so totals suffice. Two pixels of red 10
// and 20, otherwise 0, give 500 - 900 / 2 = 50, which is 25 + 25 around the mean of 15. No pixels
// means no error, and no division by zero.
double SquaredError(const ColourCounts::Cell& t) {
    if (t.count == 0) return 0;
    double meanSquares = 0;
    for (const std::uint64_t s : t.sum) meanSquares += double(s) * double(s);
    return double(t.squares) - meanSquares / double(t.count);
}

void Accumulate(ColourCounts::Cell& into, const ColourCounts::Cell& cell) {
    into.count += cell.count;
    for (int k = 0; k < 3; ++k) into.sum[k] += cell.sum[k];
    into.squares += cell.squares;
}

// Calls visit(cell, coordinates) for every cell of the box.
template <typename Visit>
void ForEachCell(const std::vector<ColourCounts::Cell>& cells, const int lo[3], const int hi[3],
                 Visit visit) {
    int c[3];
    for (c[0] = lo[0]; c[0] <= hi[0]; ++c[0])
        for (c[1] = lo[1]; c[1] <= hi[1]; ++c[1])
            for (c[2] = lo[2]; c[2] <= hi[2]; ++c[2]) visit(cells[CellOf(c)], c);
}

// The box's totals, with its bounds shrunk onto the cells that hold pixels.
Box Shrunk(const std::vector<ColourCounts::Cell>& cells, const int lo[3], const int hi[3]) {
    // The bounds start inverted, so the first occupied cell sets both ends. A box without pixels
    // keeps them inverted and is never splittable.
    Box box{};
    for (int k = 0; k < 3; ++k) {
        box.lo[k] = CellsPerChannel;
        box.hi[k] = -1;
    }
    ForEachCell(cells, lo, hi, [&](const ColourCounts::Cell& cell, const int c[3]) {
        if (cell.count == 0) return;
        Accumulate(box.total, cell);
        for (int k = 0; k < 3; ++k) {
            box.lo[k] = std::min(box.lo[k], c[k]);
            box.hi[k] = std::max(box.hi[k], c[k]);
        }
    });
    box.error = SquaredError(box.total);
    return box;
}

// As bounds are shrunk, lo < hi means that both end slices hold pixels, so Split is sure to find a
// cut. Split must not be called on a box that fails this test.
bool Splittable(const Box& box) {
    return box.lo[0] < box.hi[0] || box.lo[1] < box.hi[1] || box.lo[2] < box.hi[2];
}

// Cuts the box where its two halves leave the least squared error, across whichever
// channel does that best.
std::pair<Box, Box> Split(const std::vector<ColourCounts::Cell>& cells, const Box& box) {
    int bestAxis = -1, bestCut = 0;
    double bestError = 0;
    for (int axis = 0; axis < 3; ++axis) {
        if (box.lo[axis] == box.hi[axis]) continue;
        // One pass over the box sums its cells by their place on this axis; each cut is then
        // judged from running totals instead of another pass.
        ColourCounts::Cell slices[CellsPerChannel]{};
        ForEachCell(cells, box.lo, box.hi, [&](const ColourCounts::Cell& cell, const int c[3]) {
            Accumulate(slices[c[axis]], cell);
        });
        ColourCounts::Cell below{};
        // The cut slice belongs to the lower half, so the loop stops before hi to leave the upper
        // half at least one slice.
        for (int cut = box.lo[axis]; cut < box.hi[axis]; ++cut) {
            Accumulate(below, slices[cut]);
            ColourCounts::Cell above = box.total;
            above.count -= below.count;
            for (int k = 0; k < 3; ++k) above.sum[k] -= below.sum[k];
            above.squares -= below.squares;
            if (below.count == 0 || above.count == 0) continue;
            const double error = SquaredError(below) + SquaredError(above);
            if (bestAxis < 0 || error < bestError) {
                bestAxis = axis;
                bestCut = cut;
                bestError = error;
            }
        }
    }
    int hi[3] = {box.hi[0], box.hi[1], box.hi[2]};
    int lo[3] = {box.lo[0], box.lo[1], box.lo[2]};
    // A box from 4 to 9 cut at 6 becomes 4 to 6 and 7 to 9, each then shrunk onto its own pixels.
    hi[bestAxis] = bestCut;
    lo[bestAxis] = bestCut + 1;
    return {Shrunk(cells, box.lo, hi), Shrunk(cells, lo, box.hi)};
}

// Adding half the count rounds to nearest: a sum of 7 over 2 pixels gives 8 / 2 = 4. The count
// must not be zero, which holds for the boxes Palette makes.
std::uint32_t MeanColour(const ColourCounts::Cell& t) {
    std::uint32_t colour = 0xff000000u;
    for (int k = 0; k < 3; ++k)
        colour |= std::uint32_t((t.sum[k] + t.count / 2) / t.count) << (16 - 8 * k);
    return colour;
}

// An 8 x 8 ordered dither, its thresholds 0 to 63.
constexpr std::uint8_t Bayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21},
};

// The dither's reach, in levels from lowest to highest offset: about the distance
// between neighbouring palette colours in a picture's smooth parts, so that their
// gradients dither instead of banding, and little enough to leave edges clean.
constexpr int DitherSpan = 12;

}  // namespace

ColourCounts::ColourCounts() : cells_(std::size_t{1} << (3 * CellBits)) {}

void ColourCounts::Add(const std::uint8_t* rgb, std::size_t pixels) {
    for (std::size_t i = 0; i < pixels; ++i, rgb += 3) {
        const int c[3] = {rgb[0] >> (8 - CellBits), rgb[1] >> (8 - CellBits),
                          rgb[2] >> (8 - CellBits)};
        Cell& cell = cells_[CellOf(c)];
        ++cell.count;
        for (int k = 0; k < 3; ++k) {
            cell.sum[k] += rgb[k];
            cell.squares += std::uint64_t(rgb[k]) * rgb[k];
        }
    }
}

std::vector<std::uint32_t> ColourCounts::Palette() const {
    const int lo[3] = {0, 0, 0},
              hi[3] = {CellsPerChannel - 1, CellsPerChannel - 1, CellsPerChannel - 1};
    std::vector<Box> boxes;
    const Box all = Shrunk(cells_, lo, hi);
    if (all.total.count > 0) boxes.push_back(all);
    // Each turn replaces one box by two, until there are 256 or every box is a single cell.
    // Colours that share a cell are never parted, so a picture within ten cells gets at most ten
    // colours.
    while (boxes.size() < std::size_t(PaletteSize)) {
        int worst = -1;
        for (int i = 0; i < int(boxes.size()); ++i)
            if (Splittable(boxes[i]) && (worst < 0 || boxes[i].error > boxes[worst].error))
                worst = i;
        if (worst < 0) break;
        auto [a, b] = Split(cells_, boxes[worst]);
        boxes[worst] = a;
        boxes.push_back(b);
    }
    std::vector<std::uint32_t> palette(PaletteSize, 0xff000000u);
    for (std::size_t i = 0; i < boxes.size(); ++i) palette[i] = MeanColour(boxes[i].total);
    return palette;
}

PaletteMapper::PaletteMapper(const std::vector<std::uint32_t>& palette)
    : palette_(palette), cells_(std::size_t{1} << (3 * CellBits)) {}

// Lists the entries that can be nearest to some colour of the cell. Cell 1091 unpacks to levels 8
// to 15, 16 to 23 and 24 to 31.
void PaletteMapper::FindCandidates(int cell) {
    constexpr int Levels = 256 / CellsPerChannel;
    const int n = int(palette_.size());
    int lo[3];
    for (int k = 0; k < 3; ++k)
        lo[k] = (cell >> (CellBits * (2 - k)) & (CellsPerChannel - 1)) * Levels;
    // No colour of the cell is farther from its nearest entry than `bound`.
    int bound = INT_MAX;
    std::vector<int> nearest(n);
    for (int i = 0; i < n; ++i) {
        // Squared distances from the entry to the cell's closest and farthest points. On a channel
        // spanning 8 to 15, an entry at 20 adds 5 * 5 = 25 to near and 12 * 12 = 144 to far.
        int far = 0, near = 0;
        for (int k = 0; k < 3; ++k) {
            const int v = int(palette_[i] >> (16 - 8 * k) & 0xff);
            const int hi = lo[k] + Levels - 1;
            const int outside = v < lo[k] ? lo[k] - v : v > hi ? v - hi : 0;
            near += outside * outside;
            far += std::max((v - lo[k]) * (v - lo[k]), (v - hi) * (v - hi));
        }
        nearest[i] = near;
        bound = std::min(bound, far);
    }
    // The list is a run at the end of the shared candidates_, kept as a position and not a pointer
    // because that vector moves as it grows.
    Span& span = cells_[cell];
    span.first = std::uint32_t(candidates_.size());
    // An entry beyond the bound loses everywhere in the cell to the one that set it. Equality
    // stays in, so ties still go to the lowest index. Indices are stored as bytes, which limits
    // the palette to 256 entries.
    for (int i = 0; i < n; ++i)
        if (nearest[i] <= bound) candidates_.push_back(std::uint8_t(i));
    span.count = std::uint32_t(candidates_.size()) - span.first;
    span.known = true;
}

// Each channel must lie in 0 to 255, or the cell index leaves the grid; Map clamps before it
// calls.
int PaletteMapper::Nearest(int r, int g, int b) {
    const int c[3] = {r >> (8 - CellBits), g >> (8 - CellBits), b >> (8 - CellBits)};
    const int cell = CellOf(c);
    if (!cells_[cell].known) FindCandidates(cell);
    const Span& span = cells_[cell];
    int best = INT_MAX, bestIndex = 0;
    for (std::uint32_t k = span.first; k < span.first + span.count; ++k) {
        const std::uint32_t e = palette_[candidates_[k]];
        const int dr = int(e >> 16 & 0xff) - r, dg = int(e >> 8 & 0xff) - g, db = int(e & 0xff) - b;
        const int d = dr * dr + dg * dg + db * db;
        if (d < best) {  // candidates come in index order: the first of equals stays
            best = d;
            bestIndex = candidates_[k];
        }
    }
    return bestIndex;
}

void PaletteMapper::Map(const std::uint8_t* rgb, int width, int height, std::uint8_t* indices,
                        int stride) {
    // Pictures repeat their colours: the last answers are kept, by colour and offset.
    constexpr int CacheBits = 14;
    // Real keys use only 24 bits, so this filler matches no colour. With zeros, black would hit an
    // empty slot and get index 0 unsearched.
    std::vector<std::uint32_t> cacheKey(std::size_t{1} << CacheBits, 0xffffffffu);
    std::vector<std::uint8_t> cacheIndex(std::size_t{1} << CacheBits);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* out = indices + std::size_t(y) * stride;
        for (int x = 0; x < width; ++x, rgb += 3) {
            // Centred on zero: threshold 0 gives -756 / 128 = -5 and threshold 63 gives 5, as the
            // division drops the fraction.
            const int offset = ((2 * Bayer[y & 7][x & 7] + 1 - 64) * DitherSpan) / 128;
            const int r = std::clamp(rgb[0] + offset, 0, 255);
            const int g = std::clamp(rgb[1] + offset, 0, 255);
            const int b = std::clamp(rgb[2] + offset, 0, 255);
            const std::uint32_t key = std::uint32_t(r) << 16 | g << 8 | b;
            // The top 14 bits of the wrapping product choose the slot. Colours that share one
            // evict each other, which costs a new search but never changes an index.
            const std::uint32_t slot = (key * 2654435761u) >> (32 - CacheBits);
            if (cacheKey[slot] != key) {
                cacheKey[slot] = key;
                cacheIndex[slot] = std::uint8_t(Nearest(r, g, b));
            }
            out[x] = cacheIndex[slot];
        }
    }
}

}  // namespace gif
