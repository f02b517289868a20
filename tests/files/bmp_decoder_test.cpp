#include "bmp_decoder.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>

#include "bitmap_file.h"
#include "bmp_builder.h"

namespace {

using bmp::Grid;  // 0x00RRGGBB, top row first
using bmp::Plain;

// Index 0 is not black, so that pixels filled with index 0 show.
const std::vector<std::uint32_t> Palette = {0x102030, 0xFF0000, 0x00FF00, 0x0000FF,
                                            0xFFFF00, 0x808080, 0xABCDEF, 0xFFFFFF};

Grid Indexed(const Grid& indices) {
    Grid out = indices;
    for (auto& row : out)
        for (std::uint32_t& i : row) i = i < Palette.size() ? Palette[i] : 0;
    return out;
}

struct Case {
    const char* name;
    bmp::Spec spec;
    Grid expected;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

void ExpectPixels(const QImage& image, const Grid& expected) {
    ASSERT_EQ(image.format(), QImage::Format_RGB32);
    ASSERT_EQ(image.height(), static_cast<int>(expected.size()));
    ASSERT_EQ(image.width(), static_cast<int>(expected[0].size()));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            EXPECT_EQ(image.pixel(x, y) & 0xFFFFFF, expected[y][x])
                << std::hex << "pixel " << std::dec << x << "," << y;
}

bmp::Spec Fields(bmp::Spec s, std::vector<std::uint32_t> masks, std::uint32_t infoSize = 40) {
    s.compression = 3;
    s.masks = std::move(masks);
    s.infoSize = infoSize;
    return s;
}

bmp::Spec WithHeader(bmp::Spec s, std::uint32_t infoSize) {
    s.infoSize = infoSize;
    return s;
}

bmp::Spec RunLength(int width, int height, int bits, const char* stream, int length) {
    bmp::Spec s;
    s.width = width;
    s.height = height;
    s.bits = bits;
    s.compression = bits == 8 ? 1 : 2;
    s.palette = Palette;
    s.pixelData = QByteArray(stream, length);
    return s;
}

std::vector<Case> Cases() {
    const Grid colors = {{0xFF0000, 0x00FF00, 0x0000FF}, {0x123456, 0xFFFFFF, 0x000000}};
    // 5-bit channels: 31 is 255, 16 is 0x84, 1 is 8.
    const Grid rgb555 = {{0x7FFF, 0x7C00, 0x0001}, {0x0200, 0x4210, 0x0000}};
    const Grid argb1555 = {{0xFFFF, 0xFC00, 0x8001}, {0x8200, 0xC210, 0x8000}};
    const Grid wide555 = {{0xFFFFFF, 0xFF0000, 0x000008}, {0x008400, 0x848484, 0x000000}};
    // 10-bit channels keep their top 8 bits.
    const Grid rgb101010 = {{0x3FFFFFFF, 0x3FF00000, 0x000FFC00},
                            {0x000003FF, 0x20000000 | 0x155 << 10 | 0x001, 0}};
    const Grid wide101010 = {{0xFFFFFF, 0xFF0000, 0x00FF00}, {0x0000FF, 0x805500, 0x000000}};
    const Grid idx = {{0, 1, 2, 3, 4}, {5, 6, 7, 1, 2}};
    const std::vector<std::uint32_t> m555 = {0x7C00, 0x03E0, 0x001F};
    const std::vector<std::uint32_t> m101010 = {0x3FF00000, 0x000FFC00, 0x000003FF};

    bmp::Spec gap = Plain({{0, 1, 1, 0, 1, 0, 0, 0, 1}}, 1, false, {0x102030, 0xABCDEF});
    gap.gap = 37;
    // Palettes longer than the depth can index: the first entries count.
    std::vector<std::uint32_t> long8 = Palette, long4 = Palette;
    long8.resize(300, 0xEEEEEE);
    long4.resize(20, 0xEEEEEE);
    const Grid idx4 = {{15, 1, 7, 0}};
    const Grid upTo15 = {{0xEEEEEE, Palette[1], Palette[7], Palette[0]}};
    bmp::Spec shortPalette = Plain({{0, 1, 5, 255}}, 8, false, {Palette[0], Palette[1]});

    return {
        {"rgb555_plain", Plain(rgb555, 16, false), wide555},
        {"rgb555_bit_fields", Fields(Plain(rgb555, 16, false), m555), wide555},
        {"argb1555_v5", Fields(Plain(argb1555, 16, false), {0x7C00, 0x03E0, 0x001F, 0x8000}, 124),
         wide555},
        {"rgb565",
         Fields(Plain({{0xFFFF, 0xF800, 0x07E0}, {0x0020, 0x8410, 0x0001}}, 16, false),
                {0xF800, 0x07E0, 0x001F}),
         {{0xFFFFFF, 0xFF0000, 0x00FF00}, {0x000400, 0x848284, 0x000008}}},
        {"rgb101010_v3", Fields(Plain(rgb101010, 32, false), m101010), wide101010},
        {"rgb101010_v5_top_down", Fields(Plain(rgb101010, 32, true), m101010, 124), wide101010},
        {"bits32_alpha_ignored",
         Plain({{0xFF112233, 0x80FFFFFF}}, 32, false),
         {{0x112233, 0xFFFFFF}}},
        {"bits16_top_down", Plain(rgb555, 16, true), wide555},
        {"os2_core_24", WithHeader(Plain(colors, 24, false), 12), colors},
        {"os2_core_8", WithHeader(Plain(idx, 8, false, Palette), 12), Indexed(idx)},
        {"os2_v2_4", WithHeader(Plain(idx, 4, false, Palette), 64), Indexed(idx)},
        {"v4_24", WithHeader(Plain(colors, 24, false), 108), colors},
        {"v5_32_bit_fields", Fields(Plain(colors, 32, false), {0xFF0000, 0xFF00, 0xFF}, 124),
         colors},
        {"bits1_gap_before_pixels",
         gap,
         {{0x102030, 0xABCDEF, 0xABCDEF, 0x102030, 0xABCDEF, 0x102030, 0x102030, 0x102030,
           0xABCDEF}}},
        {"palette_longer_than_8_bits_index", Plain(idx, 8, false, long8), Indexed(idx)},
        {"palette_longer_than_4_bits_index", Plain(idx4, 4, false, long4), upTo15},
        {"indices_past_a_short_palette_are_black", shortPalette, {{Palette[0], Palette[1], 0, 0}}},
        // run of 2 (bottom row), delta (1, 1), run of 1, end of line, a literal of 3
        // (padded), early end of bitmap: the rest is index 0
        {"rle8_delta_early_end",
         RunLength(4, 3, 8,
                   "\x02\x01\x00\x02\x01\x01\x01\x02\x00\x00\x00\x03\x04\x05\x06\x00\x00\x01", 18),
         Indexed({{4, 5, 6, 0}, {0, 0, 0, 2}, {1, 1, 0, 0}})},
        // a literal of 5 nibbles (3 bytes, padded to 4), end of line, a run of 3
        // alternating nibbles, end of bitmap
        {"rle4_literal_and_run",
         RunLength(5, 2, 4, "\x00\x05\x12\x34\x50\x00\x00\x00\x03\x67\x00\x01", 12),
         Indexed({{6, 7, 6, 0, 0}, {1, 2, 3, 4, 5}})},
        // runs past the right edge are cut there; the last row's end of line finishes
        // the bitmap
        {"rle8_clipped_without_end_of_bitmap",
         RunLength(2, 2, 8, "\x05\x03\x00\x00\x02\x04\x00\x00", 8), Indexed({{4, 4}, {3, 3}})},
    };
}

class DecodedVariants : public testing::TestWithParam<Case> {};

TEST_P(DecodedVariants, GiveTheExpectedPixels) {
    QImage image;
    const BitmapLoad load = DecodeBitmap(bmp::Build(GetParam().spec), image);
    ASSERT_EQ(load.status, BitmapStatus::Ok) << load.reason.toStdString();
    ExpectPixels(image, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, DecodedVariants, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& i) { return i.param.name; });

// A picture large enough for huge pages is decoded into storage on their boundary, and
// behaves as any picture: its copies are its own, and it frees itself.
TEST(BmpDecoder, LargePicturesLandOnHugePageBoundaries) {
    Grid rows(1000, std::vector<std::uint32_t>(800, 0x123456));
    rows[999][799] = 0xABCDEF;
    QImage image;
    ASSERT_EQ(DecodeBitmap(bmp::Build(Plain(rows, 24, false)), image).status, BitmapStatus::Ok);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(image.constBits()) % (std::uintptr_t{2} << 20), 0u);
    EXPECT_EQ(image.pixel(799, 999), 0xFFABCDEFu);
    QImage copy = image;
    copy.setPixel(0, 0, 0xFF000000u);
    EXPECT_EQ(image.pixel(0, 0), 0xFF123456u);
    image = QImage();
    EXPECT_EQ(copy.pixel(799, 999), 0xFFABCDEFu);
}

TEST(BmpDecoder, ChannelsOfOneToEightBitsWidenToTheFullRange) {
    // n-bit channel values 1 and 1 << (n - 1), widened by repeating their bits.
    const struct {
        int n;
        std::uint32_t one, top;
    } widths[] = {{1, 0xFF, 0xFF}, {2, 0x55, 0xAA}, {3, 0x24, 0x92}, {4, 0x11, 0x88},
                  {5, 0x08, 0x84}, {6, 0x04, 0x82}, {7, 0x02, 0x81}, {8, 0x01, 0x80}};
    for (const auto& w : widths) {
        const std::uint32_t max = (1u << w.n) - 1, top = 1u << (w.n - 1);
        const std::vector<std::uint32_t> masks = {max << 20, max << 9, max};
        const Grid pixels = {{masks[0] | masks[1] | masks[2], 1u << 20 | top << 9, 1u << 9 | top}};
        QImage image;
        ASSERT_EQ(DecodeBitmap(bmp::Build(Fields(Plain(pixels, 32, false), masks)), image).status,
                  BitmapStatus::Ok);
        SCOPED_TRACE(testing::Message() << w.n << "-bit channels");
        ExpectPixels(image, {{0xFFFFFF, w.one << 16 | w.top << 8, w.one << 8 | w.top}});
    }
}

// A pixel offset of 0 means "right after the palette": after every entry the file
// holds, also those past what the depth can index.
TEST(BmpDecoder, PixelsFollowAWholeOversizedPalette) {
    const Grid idx = {{0, 1, 2, 3, 4}, {5, 6, 7, 1, 2}};
    std::vector<std::uint32_t> palette = Palette;
    palette.resize(300, 0xEEEEEE);
    QByteArray bytes = bmp::Build(Plain(idx, 8, false, palette));
    bytes.replace(10, 4, QByteArray(4, '\0'));
    QImage image;
    ASSERT_EQ(DecodeBitmap(bytes, image).status, BitmapStatus::Ok);
    ExpectPixels(image, Indexed(idx));
}

// Levels as the public BMP suite's reference renderings give them: a channel of n
// bits maps v to round(v * 255 / (2^n - 1)), widening and narrowing alike, where
// repeated bits (5-bit 3 gives 24) or kept top bits (10-bit 3 gives 0) are off.
TEST(BmpDecoder, ChannelLevelsMatchTheReferenceRenderings) {
    const std::vector<std::uint32_t> m565 = {0xF800, 0x07E0, 0x001F};
    const struct {
        const char* name;
        int bits;
        std::vector<std::uint32_t> masks;  // none: the plain 5-5-5 layout
        std::uint32_t pixel, expected;
    } levels[] = {
        {"rgb16_555", 16, {}, 3 << 10 | 7 << 5 | 24, 0x193AC5},     // 25, 58, 197
        {"rgb16_565", 16, m565, 3 << 11 | 11 << 5 | 30, 0x192DF7},  // 25, 45, 247
        {"rgb16_565_green_12", 16, m565, 12 << 5, 0x003100},        // 49
        {"rgb16_444", 16, {0xF00, 0xF0, 0xF}, 3 << 8 | 7 << 4 | 14, 0x3377EE},
        {"one_two_three_bits", 32, {0x1, 0x6, 0x38}, 1 | 1 << 1 | 3 << 3, 0xFF556D},
        {"rgb32_101010", 32, {0x3FF00000, 0xFFC00, 0x3FF}, 3 << 20 | 7 << 10 | 11, 0x010203},
        {"rgb32_11_11_10",
         32,
         {0xFFE00000, 0x1FFC00, 0x3FF},
         5u << 21 | 1024 << 10 | 1022,
         0x0180FF},
        {"sixteen_bits_129", 16, {0xFFFF, 0, 0}, 129, 0x010000},
        {"sixteen_bits_128", 16, {0xFFFF, 0, 0}, 128, 0x000000},
        {"sixteen_bits_half", 16, {0xFFFF, 0, 0}, 0x8000, 0x800000},
        {"sixteen_bits_below_half", 16, {0xFFFF, 0, 0}, 0x7FFF, 0x7F0000},
        {"twenty_bits", 32, {0xFFFFF, 0, 0}, 0x80F, 0x010000},
        {"twenty_four_bits", 32, {0xFFFFFF00, 0, 0}, 32897u << 8, 0x010000},
        {"thirty_two_bits_up", 32, {0xFFFFFFFF, 0, 0}, 0x808081, 0x010000},
        {"thirty_two_bits_down", 32, {0xFFFFFFFF, 0, 0}, 0x808080, 0x000000},
        {"thirty_two_bits_full", 32, {0xFFFFFFFF, 0, 0}, 0xFFFFFFFF, 0xFF0000},
    };
    for (const auto& l : levels) {
        SCOPED_TRACE(l.name);
        const bmp::Spec plain = Plain({{l.pixel}}, l.bits, false);
        QImage image;
        ASSERT_EQ(DecodeBitmap(bmp::Build(l.masks.empty() ? plain : Fields(plain, l.masks)), image)
                      .status,
                  BitmapStatus::Ok);
        ExpectPixels(image, {{l.expected}});
    }
}

// Every level of every channel width up to 16 bits, the widest a 16-bit pixel can
// hold: red and green both hold v, blue is empty.
TEST(BmpDecoder, EveryLevelOfOneToSixteenBitChannelsIsRounded) {
    for (int n = 1; n <= 16; ++n) {
        SCOPED_TRACE(testing::Message() << n << "-bit channels");
        const std::uint32_t max = (1u << n) - 1;
        const int width = std::min(256, 1 << n), height = (1 << n) / width;
        Grid pixels(height, std::vector<std::uint32_t>(width));
        Grid expected = pixels;
        for (std::uint32_t v = 0; v <= max; ++v) {
            pixels[v / width][v % width] = v << 16 | v;
            const std::uint32_t level = std::lround(v * 255.0 / max);
            expected[v / width][v % width] = level << 16 | level << 8;
        }
        QImage image;
        ASSERT_EQ(
            DecodeBitmap(bmp::Build(Fields(Plain(pixels, 32, true), {max << 16, max, 0})), image)
                .status,
            BitmapStatus::Ok);
        ExpectPixels(image, expected);
    }
}

// Files whose palette or pixels end before the headers say: read failures, both
// from a file and from bytes, leaving the picture as it was.
TEST(BmpDecoder, FilesThatEndEarlyAreReadFailures) {
    const Grid idx = {{0, 1, 2, 3, 4}, {5, 6, 7, 1, 2}};
    const QByteArray paletted = bmp::Build(Plain(idx, 8, false, Palette));
    bmp::Spec fullPalette = Plain(idx, 8, false, std::vector<std::uint32_t>(256, 0x808080));
    QByteArray rows;
    for (int y = 0; y < 8; ++y) rows += QByteArray("\x03\x01\x00\x03\x02\x03\x04\x00\x00\x00", 10);
    const QByteArray rle8 = bmp::Build(RunLength(6, 8, 8, rows.constData(), int(rows.size())));
    // A gap before the pixels: rows measured from the end of the header would seem
    // to be all there.
    bmp::Spec gapSpec = Plain(Grid(4, std::vector<std::uint32_t>(20, 0x445566)), 24, false);
    gapSpec.gap = 100;
    const QByteArray gap = bmp::Build(gapSpec);
    QByteArray offsetPastEnd = paletted;
    offsetPastEnd[11] = char(0x40);
    bmp::Spec large;  // a real size, claimed by a header alone
    large.width = 8200;
    large.height = 8200;

    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"palette_bitmap_pixels_cut", paletted.left(paletted.size() - 3)},
        {"palette_cut", bmp::Build(fullPalette).left(14 + 40 + 100)},
        {"rle8_half", rle8.left(rle8.size() - rows.size() / 2)},
        {"rle8_literal_cut", bmp::Build(RunLength(6, 1, 8, "\x00\x05\x01\x02", 4))},
        {"rle4_delta_cut", bmp::Build(RunLength(6, 2, 4, "\x00\x02\x01", 3))},
        {"rle8_no_data", bmp::Build(RunLength(6, 2, 8, "", 0))},
        {"gap_cut_by_60", gap.left(gap.size() - 60)},
        {"offset_past_the_end", offsetPastEnd},
        {"large_header_without_pixels", bmp::Build(large)},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image(2, 2, QImage::Format_RGB32);
        image.fill(0x123456);
        const QImage before = image;
        const BitmapLoad decoded = DecodeBitmap(c.bytes, image);
        EXPECT_EQ(decoded.status, BitmapStatus::ReadError);
        EXPECT_EQ(decoded.reason, MsgFileEndsEarly);

        const QString path = dir.filePath("cut.bmp");
        ASSERT_TRUE(bmp::Write(path, c.bytes));
        const BitmapLoad loaded = LoadBitmapFile(path, image);
        EXPECT_EQ(loaded.status, BitmapStatus::ReadError);
        EXPECT_EQ(loaded.reason, MsgFileEndsEarly);
        EXPECT_EQ(image, before);
    }
}

}  // namespace
