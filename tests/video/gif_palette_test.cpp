// The GIF palette: made from the colours counted, and frames mapped onto it.

#include "gif_palette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

namespace {

using gif::ColourCounts;
using gif::PaletteMapper;

// The plain search that the mapper is measured against. The strict comparison keeps the earlier
// entry when two are equally far, and the top byte of a colour is ignored. The largest distance, 3
// * 255 * 255 = 195075, fits easily in an int.
int BruteNearest(const std::vector<std::uint32_t>& palette, int r, int g, int b) {
    int best = -1, bestDistance = 0;
    for (int i = 0; i < int(palette.size()); ++i) {
        const int dr = int(palette[i] >> 16 & 0xff) - r, dg = int(palette[i] >> 8 & 0xff) - g,
                  db = int(palette[i] & 0xff) - b;
        const int d = dr * dr + dg * dg + db * db;
        if (best < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

TEST(PaletteMapper, FindsTheNearestColourAndTheFirstOfEquals) {
    // The fixed seed repeats the same palettes and queries on each run with the same library, so a
    // failure can be reproduced.
    std::mt19937 random(7);
    auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    std::vector<std::vector<std::uint32_t>> palettes;
    for (int spread : {255, 40, 3}) {  // across the cube, clustered, and nearly one colour
        std::vector<std::uint32_t> p;
        // Each base leaves room for the spread, so base plus offset never passes 255 and cannot
        // carry into the next channel. A spread of 3 allows only 4 * 4 * 4 = 64 colours, so that
        // palette must hold repeats.
        const int r0 = any(0, 255 - spread), g0 = any(0, 255 - spread), b0 = any(0, 255 - spread);
        for (int i = 0; i < gif::PaletteSize; ++i)
            p.push_back(0xff000000u | (r0 + any(0, spread)) << 16 | (g0 + any(0, spread)) << 8 |
                        (b0 + any(0, spread)));
        palettes.push_back(p);
    }
    // Black stands at 0 and again at 2, so a dark query has to give 0.
    palettes.push_back({0xff000000u, 0xffffffffu, 0xff000000u, 0xff808080u});  // with a repeat
    palettes.push_back({0xff102030u});
    for (const auto& palette : palettes) {
        PaletteMapper mapper(palette);
        for (int q = 0; q < 4000; ++q) {
            const int r = any(0, 255), g = any(0, 255), b = any(0, 255);
            ASSERT_EQ(mapper.Nearest(r, g, b), BruteNearest(palette, r, g, b))
                << r << " " << g << " " << b << " in a palette of " << palette.size();
        }
    }
}

// Writes three bytes a pixel in the order red, green, blue, row after row without padding; the top
// byte of the colour is dropped.
std::vector<std::uint8_t> Pixels(int width, int height, auto colourAt) {
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = colourAt(x, y);
            rgb.insert(rgb.end(), {std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c)});
        }
    return rgb;
}

std::vector<std::uint8_t> Mapped(const std::vector<std::uint32_t>& palette,
                                 const std::vector<std::uint8_t>& rgb, int width, int height) {
    // One index per pixel with no gap between rows, so the tests find a pixel at y * width + x.
    // The cast comes before the product so that it is computed as size_t.
    std::vector<std::uint8_t> indices(std::size_t(width) * height);
    PaletteMapper(palette).Map(rgb.data(), width, height, indices.data(), width);
    return indices;
}

TEST(ColourCounts, KeepsEveryColourOfAPictureThatHasFewEnough) {
    // 216 colours 51 levels apart, some far more frequent than others: each is a palette
    // colour exactly, and every pixel maps back onto its own colour despite the dither.
    constexpr int Width = 216, Height = 40;
    auto colourAt = [](int x, int y) {
        // The top 30 rows show each of the 216 colours once per row. The last ten rows show only
        // colours 0 to 26, eight pixels each, so those occur 110 times and the others 30. The
        // number is then split in base 6: 100 gives 2, 4, 4, and so the channels 102, 204, 204.
        const int c = y < 30 ? x : x / 8;
        return 0xff000000u | std::uint32_t(c / 36 * 51) << 16 | std::uint32_t(c / 6 % 6 * 51) << 8 |
               std::uint32_t(c % 6 * 51);
    };
    const std::vector<std::uint8_t> rgb = Pixels(Width, Height, colourAt);
    ColourCounts counts;
    counts.Add(rgb.data(), std::size_t(Width) * Height);
    const std::vector<std::uint32_t> palette = counts.Palette();
    ASSERT_EQ(palette.size(), std::size_t(gif::PaletteSize));
    // Sets are compared because the order of the palette is left open. Since 216 entries have to
    // give 216 different colours, a repeat among them would fail as well.
    std::set<std::uint32_t> expected, found(palette.begin(), palette.begin() + 216);
    for (int x = 0; x < Width; ++x) expected.insert(colourAt(x, 0));
    EXPECT_EQ(found, expected);
    // The unused entries are opaque black, which is also one of the picture's own colours.
    for (int i = 216; i < gif::PaletteSize; ++i) EXPECT_EQ(palette[i], 0xff000000u) << i;

    const std::vector<std::uint8_t> indices = Mapped(palette, rgb, Width, Height);
    // Colours are compared, not indices, because black occurs several times in the palette and
    // more than one index is right for it.
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            ASSERT_EQ(palette[indices[y * Width + x]], colourAt(x, y)) << x << ", " << y;
}

TEST(ColourCounts, SpreadsThePaletteOverSmoothColours) {
    // Two channels in smooth ramps and a third between them: 65536 colours on a surface,
    // which 256 colours cover about 16 levels apart, so that the error stays near what
    // even steps of 16 give (4.6 levels), dither and all.
    constexpr int Side = 256;
    auto colourAt = [](int x, int y) {
        return 0xff000000u | std::uint32_t(x) << 16 | std::uint32_t(y) << 8 |
               std::uint32_t((x + y) / 2);
    };
    const std::vector<std::uint8_t> rgb = Pixels(Side, Side, colourAt);
    ColourCounts counts;
    counts.Add(rgb.data(), std::size_t(Side) * Side);
    const std::vector<std::uint32_t> palette = counts.Palette();
    // No entry may be wasted on a repeat when there are far more colours than places.
    EXPECT_EQ(std::set<std::uint32_t>(palette.begin(), palette.end()).size(),
              std::size_t(gif::PaletteSize));

    const std::vector<std::uint8_t> indices = Mapped(palette, rgb, Side, Side);
    // Squared errors are summed over three channels of each pixel, so dividing by 3 * 256 * 256
    // before the root gives the typical error of one channel. Even steps of 16 give 16 / sqrt(12),
    // about 4.6; the limit of 6.5 leaves room for the dither.
    double squares = 0;
    for (int y = 0; y < Side; ++y)
        for (int x = 0; x < Side; ++x) {
            const std::uint32_t c = palette[indices[y * Side + x]];
            const int d[3] = {int(c >> 16 & 0xff) - x, int(c >> 8 & 0xff) - y,
                              int(c & 0xff) - (x + y) / 2};
            squares += d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        }
    EXPECT_LE(std::sqrt(squares / (3.0 * Side * Side)), 6.5);
}

}  // namespace
