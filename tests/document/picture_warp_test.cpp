/*
 * Checks the warp of a picture pixel by pixel. The warp between two pictures is compared with
 * ReferenceWarp, and the in-place warp is then compared with the warp between two pictures, so the
 * second test leans on the first. Both also count the calls of the row callback.
 */
#include "picture_warp.h"

#include <gtest/gtest.h>

#include <QImage>

#include "reference_warp.h"

// Width and height are capped separately, at 450 and 520: 600x400 gives 450x400, while 300x800
// gives 300x520. A smaller picture keeps its own size.
TEST(WorkAreaOf, TopLeftPartWithinTheViews) {
    const struct {
        int w, h, areaW, areaH;
    } cases[] = {{600, 400, 450, 400}, {300, 800, 300, 520}, {450, 520, 450, 520}, {1, 1, 1, 1}};
    for (const auto& c : cases) {
        const WorkArea area = WorkAreaOf(QImage(c.w, c.h, QImage::Format_RGB32));
        EXPECT_EQ(area.width, c.areaW) << c.w << "x" << c.h;
        EXPECT_EQ(area.height, c.areaH) << c.w << "x" << c.h;
    }
}

TEST(WarpPicture, WarpsTheWorkAreaOfAFullSizePicture) {
    QImage source(60, 40, QImage::Format_RGB32);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) source.setPixel(x, y, qRgb(x * 4, y * 6, (x * y) & 0xFF));
    QImage target = source;
    // A colour of its own marks the target, so a pixel written outside the work area shows up
    // below.
    target.fill(qRgb(1, 2, 3));
    const std::vector<LinePair> pairs = {{FeatureLine(0, ViewId::None, {5, 5}, {30, 20}, 0, 0),
                                          FeatureLine(0, ViewId::None, {8, 4}, {33, 25}, 0, 0)},
                                         {FeatureLine(1, ViewId::None, {40, 2}, {41, 30}, 0, 0),
                                          FeatureLine(1, ViewId::None, {38, 2}, {45, 31}, 0, 0)}};
    // Smaller than the 60x40 picture both ways, which leaves a margin on the right and one at the
    // bottom to check.
    const WorkArea area{50, 30};
    std::vector<int> rows;
    WarpPicture(source, target, pairs.data(), 2, area, {0.001, 2, 0.5}, true,
                [&rows](int y) { rows.push_back(y); });

    ReferencePicture ref{60, 40, {}}, out{60, 40, std::vector<std::uint32_t>(60 * 40, 0)};
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) {
            const QRgb c = source.pixel(x, y);
            // The reference keeps red in the low byte, the reverse of QRgb. Pixel (1, 1) is red 4,
            // green 6, blue 1 and becomes 0x010604; the comparison below unpacks it the same way.
            ref.pixels.push_back(qRed(c) | qGreen(c) << 8 | qBlue(c) << 16);
        }
    std::vector<LinePair> table = pairs;
    table.resize(6);
    int count = 2;
    ReferenceWarp(table, count, area, ref, out, {0.001, 2, 0.5}, true, nullptr);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) {
            // The mask drops the alpha byte, which the reference pixels do not carry.
            const QRgb got = target.pixel(x, y) & 0xFFFFFF;
            if (x >= area.width || y >= area.height) {
                ASSERT_EQ(got, qRgb(1, 2, 3) & 0xFFFFFF)
                    << "outside the work area " << x << "," << y;
                continue;
            }
            const std::uint32_t e = out.Get(x, y);
            ASSERT_EQ(got, qRgb(e & 0xFF, (e >> 8) & 0xFF, e >> 16) & 0xFFFFFF) << x << "," << y;
        }
    EXPECT_EQ(rows.size(), 30u);
    // The last row reported is height - 1, the same value Run1Click gives the progress bar as its
    // maximum.
    EXPECT_EQ(rows.back(), 29);
}

// The in-place warp gives the pixels of the warp from a separate source, for the view's
// area of a larger picture and for the whole picture, white (all bits set but the top
// byte's) included.
TEST(WarpPictureInPlace, IsTheWarpFromASeparateSource) {
    QImage source(90, 70, QImage::Format_RGB32);
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 90; ++x)
            source.setPixel(
                x, y, (x + y) % 7 == 0 ? qRgb(255, 255, 255) : qRgb(x * 3, y * 3, (x * y) & 0xFF));
    const std::vector<LinePair> pairs = {{FeatureLine(0, ViewId::None, {5, 5}, {30, 20}, 0, 0),
                                          FeatureLine(0, ViewId::None, {8, 4}, {33, 25}, 0, 0)},
                                         {FeatureLine(1, ViewId::None, {60, 2}, {61, 60}, 0, 0),
                                          FeatureLine(1, ViewId::None, {58, 2}, {70, 61}, 0, 0)}};
    for (const WorkArea area : {WorkArea{50, 30}, WorkArea{90, 70}}) {
        for (const bool fix : {false, true}) {
            // Starting from a copy of the source makes the pixels outside the area equal too, so
            // whole images can be compared.
            QImage expected = source.copy();
            WarpPicture(source, expected, pairs.data(), 2, area, {0.5, 1.5, 0.5}, fix, {});
            QImage picture = source.copy();
            int rows = 0;
            WarpPictureInPlace(picture, pairs.data(), 2, area, {0.5, 1.5, 0.5}, fix,
                               [&rows](int) { ++rows; });
            EXPECT_EQ(picture, expected) << area.width << "x" << area.height << " fix " << fix;
            EXPECT_EQ(picture.format(), QImage::Format_RGB32);
            EXPECT_EQ(rows, area.height);
        }
    }
}
