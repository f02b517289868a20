/*
 * Checks the pixels and the pen position a Canvas leaves behind after drawing on small QImages.
 * Blank or BlankLike makes the picture, the drawing calls paint on it, and Picture turns the
 * result into rows of letters that are compared with rows written out in the test through Joined.
 * Tables of cases drive the line, pen and rectangle tests, while the clipping, text and painter
 * tests compare two pictures drawn by different routes. Canvas and Picture share one QImage: the
 * canvas gets a pointer to it, so the image has to outlive the canvas and is read directly after
 * drawing.
 */
#include "canvas.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "color.h"
#include "common_font.h"

namespace {

// Colours in these tests have red in the lowest byte, the reverse of QRgb. They have to go through
// ColorToRgb before they are compared with image.pixel() or passed to fill().
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kGreen = 0x00FF00;
constexpr std::uint32_t kRed = 0x0000FF;  // 0x00BBGGRR

// Empty fixtures that only give their suites a class. Tests added to these two suites must use
// TEST_F, because gtest fails a suite that mixes TEST and TEST_F.
class CanvasText : public testing::Test {};
class CanvasState : public testing::Test {};

// The fill is needed because a new QImage has uninitialised pixels. RGB32 has no transparency, so
// a pixel reads back as exactly the opaque colour written to it, and Picture can compare with ==.
QImage Blank(int width, int height, std::uint32_t color = kWhite) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(ColorToRgb(color));
    return image;
}

// The picture as text, one line per row: '.' white, '#' black, 'o' green, 'r' red,
// '?' anything else.
std::string Picture(const QImage& image, QRect area = QRect()) {
    // The default QRect() is null and stands for the whole image. A given area has to lie inside
    // the image, since pixel() is called for each point in it.
    if (area.isNull()) area = image.rect();
    std::string out;
    // QRect's bottom() and right() are the last row and column inside it, not one past them, hence
    // <= in both loops.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            out += p == ColorToRgb(kWhite)   ? '.'
                   : p == ColorToRgb(0)      ? '#'
                   : p == ColorToRgb(kGreen) ? 'o'
                   : p == ColorToRgb(kRed)   ? 'r'
                                             : '?';
        }
        // Each row ends in a newline, the last one too, so a row takes width + 1 characters.
        // Joined builds its text the same way, and PaintsInsideItsCell relies on this when it
        // indexes the string.
        out += '\n';
    }
    return out;
}

std::string Joined(const std::vector<std::string>& rows) {
    std::string out;
    for (const auto& row : rows) out += row + '\n';
    return out;
}

// A blank picture the size of the expected rows.
QImage BlankLike(const std::vector<std::string>& rows, std::uint32_t color = kWhite) {
    // The width comes from the first row alone, so a table needs at least one row and all its rows
    // must be equally long. With unequal rows the comparison fails whatever the canvas paints.
    return Blank(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), color);
}

// ---- Lines: octants, end pixel, ties ----

struct LineCase {
    // The rows do two jobs: they are the expected picture, and their count and length set the size
    // of the image drawn on.
    const char* name;
    QPoint from, to;
    std::vector<std::string> rows;
};
// gtest finds this overload through the argument's type and shows the case's name in its messages.
// Without it the struct would be printed as raw bytes.
void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

// clang-format off
const LineCase kLines[] = {
    {"shallow_down_right", {0, 0}, {5, 2},
     {"##....",
      "..##..",
      "....#."}},
    {"shallow_down_left", {5, 0}, {0, 2},
     {"....##",
      "..##..",
      ".#...."}},
    {"shallow_up_right", {0, 2}, {5, 0},
     {"....#.",
      "..##..",
      "##...."}},
    {"shallow_up_left", {5, 2}, {0, 0},
     {".#....",
      "..##..",
      "....##"}},
    {"steep_down_right", {0, 0}, {2, 5},
     {"#..",
      "#..",
      ".#.",
      ".#.",
      "..#",
      "..."}},
    {"steep_down_left", {2, 0}, {0, 5},
     {"..#",
      "..#",
      ".#.",
      ".#.",
      "#..",
      "..."}},
    {"steep_up_right", {0, 5}, {2, 0},
     {"...",
      "..#",
      ".#.",
      ".#.",
      "#..",
      "#.."}},
    {"steep_up_left", {2, 5}, {0, 0},
     {"...",
      "#..",
      ".#.",
      ".#.",
      "..#",
      "..#"}},
    {"diagonal_down_right", {0, 0}, {3, 3},
     {"#...",
      ".#..",
      "..#.",
      "...."}},
    {"diagonal_up_left", {3, 3}, {0, 0},
     {"....",
      ".#..",
      "..#.",
      "...#"}},
    {"horizontal_leftwards", {3, 0}, {0, 0},
     {".###"}},
    {"vertical_down", {0, 0}, {0, 3},
     {"#",
      "#",
      "#",
      "."}},
    // Exact halves go to the smaller coordinate whichever way the line runs.
    {"tie_right_down", {0, 0}, {4, 1},
     {"###..",
      "...#."}},
    {"tie_left_up", {4, 1}, {0, 0},
     {".##..",
      "...##"}},
    {"tie_right_up", {0, 1}, {4, 0},
     {"..##.",
      "##..."}},
    {"tie_steep_left_down", {1, 0}, {0, 4},
     {".#",
      ".#",
      "#.",
      "#.",
      ".."}},
};
// clang-format on

class CanvasLine : public testing::TestWithParam<LineCase> {};

// Example for tie_right_down, (0,0) to (4,1): the exact height at x = 2 is 0.5, which goes to row
// 0, and at x = 3 it is 0.75, which goes to row 1. That gives "###.." over "...#.", with x = 4
// left white as the end. Drawn from the other end, the tie at x = 2 still goes to row 0.
TEST_P(CanvasLine, PaintsNearestPixelsWithoutTheEnd) {
    const LineCase& c = GetParam();
    QImage image = BlankLike(c.rows);
    Canvas canvas(&image);
    canvas.MoveTo(c.from.x(), c.from.y());
    canvas.LineTo(c.to.x(), c.to.y());
    EXPECT_EQ(Picture(image), Joined(c.rows));
    // The end is where the position goes although its pixel is not painted. The next LineTo starts
    // there and paints it, so joined lines have neither a gap nor a pixel painted twice at the
    // joint.
    EXPECT_EQ(canvas.Position(), c.to);
}

// gtest takes the case's name as part of the test's name, so names within a table must be unique
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Canvas, CanvasLine, testing::ValuesIn(kLines),
                         [](const auto& info) { return std::string(info.param.name); });

// The first line paints x = 0 to 2 of the top row. The second starts at (3,0), fills that corner
// and stops above (3,3).
TEST(CanvasLines, ContinueFromTheLastEndAndAPointLinePaintsNothing) {
    QImage image = Blank(4, 4);
    Canvas canvas(&image);
    canvas.LineTo(3, 0);
    canvas.LineTo(3, 3);
    // With a wide pen, a point line that painted its start would leave a block at (3,3) or (1,2),
    // so the blank pixels there show that neither call painted.
    canvas.SetPenWidth(2);
    canvas.LineTo(3, 3);
    canvas.MoveTo(1, 2);
    canvas.LineTo(1, 2);
    EXPECT_EQ(Picture(image), Joined({"####", "...#", "...#", "...."}));
    EXPECT_EQ(canvas.Position(), QPoint(1, 2));
}

TEST(CanvasLines, UseThePenColour) {
    QImage image = Blank(3, 1);
    Canvas canvas(&image);
    // Three different bytes make any exchange of channels visible: 0x56 in the low byte is red,
    // 0x34 green and 0x12 blue.
    canvas.SetPenColor(0x123456);
    canvas.LineTo(2, 0);
    EXPECT_EQ(image.pixel(0, 0), qRgb(0x56, 0x34, 0x12));
    EXPECT_EQ(image.pixel(1, 0), qRgb(0x56, 0x34, 0x12));
    EXPECT_EQ(image.pixel(2, 0), qRgb(0xFF, 0xFF, 0xFF));
}

// A line and its reverse share every pixel but the start pixel each one paints.
TEST(CanvasLines, ReverseLinePaintsTheSamePixelsButItsOwnStart) {
    const int n = 7;
    for (int ax = 0; ax < n; ++ax)
        for (int ay = 0; ay < n; ++ay)
            for (int bx = 0; bx < n; ++bx)
                for (int by = 0; by < n; ++by) {
                    // A line from a point to itself paints nothing, so the check for a black start
                    // pixel would fail.
                    if (ax == bx && ay == by) continue;
                    // Names the pair of ends in a failure; without it an ASSERT inside these four
                    // loops would not tell which of the 2352 lines went wrong.
                    SCOPED_TRACE(testing::Message()
                                 << "(" << ax << "," << ay << ") - (" << bx << "," << by << ")");
                    QImage forward = Blank(n, n), backward = Blank(n, n);
                    Canvas f(&forward), b(&backward);
                    f.MoveTo(ax, ay);
                    f.LineTo(bx, by);
                    b.MoveTo(bx, by);
                    b.LineTo(ax, ay);
                    ASSERT_EQ(forward.pixel(ax, ay), ColorToRgb(0));
                    ASSERT_EQ(forward.pixel(bx, by), ColorToRgb(kWhite));
                    ASSERT_EQ(backward.pixel(bx, by), ColorToRgb(0));
                    ASSERT_EQ(backward.pixel(ax, ay), ColorToRgb(kWhite));
                    // Each picture holds one pixel the other lacks, its own start. Once both are
                    // erased the rest must match exactly, which holds only if ties are settled by
                    // coordinate and not by the direction of travel.
                    forward.setPixel(ax, ay, ColorToRgb(kWhite));
                    backward.setPixel(bx, by, ColorToRgb(kWhite));
                    ASSERT_EQ(Picture(forward), Picture(backward));
                }
}

// ---- Pen width and style ----

struct PenCase {
    const char* name;
    int width;
    LineStyle style;
    std::vector<QPoint> path;       // MoveTo the first, LineTo the others
    // The green ground shows that the gaps of a dotted line are left alone. A new canvas has a
    // solid white brush, so on white a gap filled with the brush colour would look the same as an
    // untouched one.
    std::vector<std::string> rows;  // drawn on green
};
void PrintTo(const PenCase& c, std::ostream* os) {
    *os << c.name;
}

// clang-format off
const PenCase kPens[] = {
    {"wide_horizontal", 2, LineStyle::Solid, {{0, 0}, {3, 0}},
     {"####o",
      "####o",
      "ooooo"}},
    {"wide_diagonal", 2, LineStyle::Solid, {{0, 0}, {3, 3}},
     {"##ooo",
      "###oo",
      "o###o",
      "oo##o",
      "ooooo"}},
    {"wide_up_left", 2, LineStyle::Solid, {{3, 3}, {0, 0}},
     {"ooooo",
      "o##oo",
      "o###o",
      "oo###",
      "ooo##"}},
    {"wide_beside_the_left_edge", 2, LineStyle::Solid, {{-1, 0}, {-1, 3}},
     {"#oo",
      "#oo",
      "#oo",
      "#oo",
      "ooo"}},
    {"dotted_horizontal", 1, LineStyle::Dotted, {{0, 0}, {7, 0}},
     {"#o#o#o#o"}},
    {"dotted_restarts_each_line", 1, LineStyle::Dotted, {{0, 0}, {3, 0}, {7, 0}},
     {"#o##o#oo"}},
    {"dotted_diagonal", 1, LineStyle::Dotted, {{0, 0}, {4, 4}},
     {"#oooo",
      "ooooo",
      "oo#oo",
      "ooooo",
      "ooooo"}},
    {"dotted_leftwards", 1, LineStyle::Dotted, {{6, 0}, {0, 0}},
     {"oo#o#o#o"}},
};
// clang-format on

class CanvasPen : public testing::TestWithParam<PenCase> {};

// A pen of width 2 paints each pixel of the thin line plus its neighbours to the right, below and
// diagonally between. So a line at x = -1 still shows in column 0, and one from y = 0 to 3 covers
// rows 0 to 3. Dots start afresh with each LineTo: in dotted_restarts_each_line, pixels 0 and 2
// come from the first line and 3 and 5 from the second, so 2 and 3 touch.
TEST_P(CanvasPen, PaintsItsPattern) {
    const PenCase& c = GetParam();
    QImage image = BlankLike(c.rows, kGreen);
    Canvas canvas(&image);
    canvas.SetPenWidth(c.width);
    canvas.SetPenStyle(c.style);
    canvas.MoveTo(c.path[0].x(), c.path[0].y());
    for (std::size_t i = 1; i < c.path.size(); ++i) canvas.LineTo(c.path[i].x(), c.path[i].y());
    EXPECT_EQ(Picture(image), Joined(c.rows));
}

INSTANTIATE_TEST_SUITE_P(Canvas, CanvasPen, testing::ValuesIn(kPens),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CanvasPenWidth, StaysWithinOneToSixteen) {
    Canvas canvas;
    // Only the first element spells out std::pair; it gives the list its element type, and the
    // bare braces after it convert to that.
    for (auto [asked, kept] : {std::pair{0, 1}, {-5, 1}, {2, 2}, {16, 16}, {1000, 16}}) {
        canvas.SetPenWidth(asked);
        EXPECT_EQ(canvas.PenWidth(), kept) << asked;
    }
}

// ---- Rectangles ----

struct RectCase {
    const char* name;
    // The corners may come in any order, and the greater x and y lie one past the painted area:
    // 16, 6, 24, 14 covers columns 16 to 23 and rows 6 to 13. Equal values on either axis
    // therefore paint nothing.
    int x1, y1, x2, y2;
    FillStyle brush;
    // A wide outline thickens to the right and down from the thin one. With width 2, corners (1,1)
    // and (6,5) give edges on columns 1-2 and 5-6 and rows 1-2 and 4-5, which leaves two brush
    // pixels in row 3.
    int penWidth;
    std::vector<std::string> rows;  // black pen, green brush, on white
};
void PrintTo(const RectCase& c, std::ostream* os) {
    *os << c.name;
}

// clang-format off
const RectCase kRects[] = {
    {"edges_one_inside_the_corner", 16, 6, 24, 14, FillStyle::Solid, 1,
     {"..........................",
      "..........................",
      "..........................",
      "..........................",
      "..........................",
      "..........................",
      "................########..",
      "................#oooooo#..",
      "................#oooooo#..",
      "................#oooooo#..",
      "................#oooooo#..",
      "................#oooooo#..",
      "................#oooooo#..",
      "................########..",
      "..........................",
      ".........................."}},
    {"clear_brush_leaves_the_inside", 16, 6, 24, 14, FillStyle::Clear, 1,
     {"..........................",
      "..........................",
      "..........................",
      "..........................",
      "..........................",
      "..........................",
      "................########..",
      "................#......#..",
      "................#......#..",
      "................#......#..",
      "................#......#..",
      "................#......#..",
      "................#......#..",
      "................########..",
      "..........................",
      ".........................."}},
    {"partly_outside", -4, -1, 3, 7, FillStyle::Solid, 1,
     {"oo#.....",
      "oo#.....",
      "oo#.....",
      "oo#.....",
      "oo#.....",
      "oo#.....",
      "###.....",
      "........",
      "........"}},
    {"swapped_corners", 5, 4, 1, 1, FillStyle::Solid, 1,
     {"......",
      ".####.",
      ".#oo#.",
      ".####.",
      "......"}},
    {"swapped_x_only", 5, 1, 1, 4, FillStyle::Solid, 1,
     {"......",
      ".####.",
      ".#oo#.",
      ".####.",
      "......"}},
    {"no_width", 2, 1, 2, 4, FillStyle::Solid, 1,
     {"......",
      "......",
      "......",
      "......",
      "......"}},
    {"no_height", 1, 2, 5, 2, FillStyle::Solid, 1,
     {"......",
      "......",
      "......",
      "......",
      "......"}},
    {"single_pixel", 2, 2, 3, 3, FillStyle::Solid, 1,
     {"......",
      "......",
      "..#...",
      "......",
      "......"}},
    {"two_by_two_is_all_edge", 1, 1, 3, 3, FillStyle::Solid, 1,
     {"......",
      ".##...",
      ".##...",
      "......",
      "......"}},
    {"huge_span", -2000000000, 1, 2000000000, 4, FillStyle::Solid, 1,
     {"......",
      "######",
      "oooooo",
      "######",
      "......"}},
    {"whole_int_range", INT_MIN, INT_MIN, INT_MAX, INT_MAX, FillStyle::Solid, 1,
     {"oooo",
      "oooo",
      "oooo"}},
    {"wide_pen_grows_right_and_down", 1, 1, 6, 5, FillStyle::Solid, 2,
     {"........",
      ".######.",
      ".######.",
      ".##oo##.",
      ".######.",
      ".######.",
      "........"}},
};
// clang-format on

class CanvasRectangle : public testing::TestWithParam<RectCase> {};

// The table also holds spans that do not fit in an int, such as -2000000000 to 2000000000. Their
// left and right edges fall outside the picture, so only the horizontal edges and the brush show.
TEST_P(CanvasRectangle, PaintsOutlineAndBrush) {
    const RectCase& c = GetParam();
    QImage image = BlankLike(c.rows);
    Canvas canvas(&image);
    canvas.SetBrushColor(kGreen);
    canvas.SetBrushStyle(c.brush);
    canvas.SetPenWidth(c.penWidth);
    // A position away from the origin makes it visible if Rectangle moves it; unlike LineTo and
    // TextOut, it must not.
    canvas.MoveTo(3, 2);
    canvas.Rectangle(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(Picture(image), Joined(c.rows));
    EXPECT_EQ(canvas.Position(), QPoint(3, 2));
}

INSTANTIATE_TEST_SUITE_P(Canvas, CanvasRectangle, testing::ValuesIn(kRects),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Clipping ----

// Lines drawn into a window of a picture paint exactly what the same lines paint there
// on the whole picture: clipping changes neither the pixels nor the dotted phase.
TEST(CanvasClipping, WindowShowsWhatTheWholePictureShows) {
    const QRect window(27, 28, 9, 7);
    // The window covers x 27 to 35 and y 28 to 34, and the stops lie far before it, just before,
    // inside, just after and far after. Taken as both coordinates of both ends they give 6561
    // lines for each pen. All stay within the 64 by 64 picture, even with width 2.
    const int stops[] = {2, 13, 26, 29, 31, 35, 36, 40, 61};
    struct Pen {
        int width;
        LineStyle style;
    };
    for (Pen pen : {Pen{1, LineStyle::Solid}, Pen{2, LineStyle::Solid}, Pen{1, LineStyle::Dotted}})
        for (int ax : stops)
            for (int ay : stops)
                for (int bx : stops)
                    for (int by : stops) {
                        QImage whole = Blank(64, 64), part = Blank(window.width(), window.height());
                        Canvas w(&whole), p(&part);
                        for (Canvas* c : {&w, &p}) {
                            c->SetPenWidth(pen.width);
                            c->SetPenStyle(pen.style);
                        }
                        w.MoveTo(ax, ay);
                        w.LineTo(bx, by);
                        // The same line in the window's own coordinates. A start at x = 26 becomes
                        // -1, where a pen of width 2 still reaches column 0, so clipping by the
                        // thin line alone would lose pixels.
                        p.MoveTo(ax - window.x(), ay - window.y());
                        p.LineTo(bx - window.x(), by - window.y());
                        ASSERT_EQ(Picture(part), Picture(whole, window))
                            << "(" << ax << "," << ay << ") - (" << bx << "," << by << ") width "
                            << pen.width << " style " << int(pen.style);
                    }
}

// A line with ends two billion pixels away paints, inside the picture, what a short
// line along the same direction through the same point paints.
TEST(CanvasClipping, FarEndsPaintLikeNearEndsOnTheSameLine) {
    const QPoint through(5, 4);
    const QPoint directions[] = {{1, 0},  {0, 1},  {1, 1},   {2, 1},  {1, 2},   {-3, 1},
                                 {1, -3}, {5, -2}, {-7, -4}, {-1, 0}, {-2, -1}, {4, 9}};
    for (QPoint d : directions)
        for (int width : {1, 2})
            for (LineStyle style : {LineStyle::Solid, LineStyle::Dotted}) {
                const int reach = std::max(std::abs(d.x()), std::abs(d.y()));
                // Dividing by the larger step keeps far * d within int, and the 16 held back
                // leaves room for adding the point (5,4). For direction (2,1) the division gives
                // 1073741815, which is made even as 1073741814. An even count of steps puts a dot
                // on the shared point, as the 8 steps of the near line do.
                const int far = ((INT_MAX - 16) / reach) & ~1;  // even keeps the dotted phase
                // Eight steps each way carry the line from (5,4) past both sides of the 12 by 10
                // picture on each axis it moves along, so the near line has no end inside the
                // picture either.
                const int near = 8;
                QImage farImage = Blank(12, 10), nearImage = Blank(12, 10);
                Canvas f(&farImage), n(&nearImage);
                for (Canvas* c : {&f, &n}) {
                    c->SetPenWidth(width);
                    c->SetPenStyle(style);
                }
                f.MoveTo(through.x() - far * d.x(), through.y() - far * d.y());
                f.LineTo(through.x() + far * d.x(), through.y() + far * d.y());
                n.MoveTo(through.x() - near * d.x(), through.y() - near * d.y());
                n.LineTo(through.x() + near * d.x(), through.y() + near * d.y());
                EXPECT_EQ(Picture(farImage), Picture(nearImage))
                    << "direction (" << d.x() << "," << d.y() << ") width " << width << " style "
                    << int(style);
                // Without this, two blank pictures would pass as equal and the comparison above
                // would prove nothing.
                EXPECT_NE(Picture(nearImage), Picture(Blank(12, 10)));
            }
}

TEST(CanvasClipping, EndsAtTheLimitsOfInt) {
    const struct {
        QPoint from, to;
        int width;
        std::vector<std::string> rows;
    } cases[] = {
        {{INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}, 1, {"#...", ".#..", "..#.", "...#"}},
        {{INT_MAX, INT_MAX}, {INT_MIN, INT_MIN}, 1, {"#...", ".#..", "..#.", "...#"}},
        {{INT_MAX, INT_MIN}, {INT_MIN, INT_MAX}, 2, {"##..", "#...", "....", "...."}},
        {{INT_MIN, 2}, {INT_MAX, 2}, 2, {"....", "....", "####", "####"}},
        {{1, INT_MAX}, {1, INT_MIN}, 1, {".#..", ".#..", ".#..", ".#.."}},
        {{INT_MIN, INT_MIN}, {INT_MAX, INT_MIN}, 2, {"....", "....", "....", "...."}},
    };
    // In the third case x + y is -1 along the whole line, so the thin line passes (-1,0) and
    // (0,-1), just outside the corner. Width 2 carries those pixels to (0,0), (0,1) and (1,0),
    // which gives "##.." over "#...". The difference between such ends is 4294967295, too large
    // for an int.
    for (const auto& c : cases) {
        QImage image = BlankLike(c.rows);
        Canvas canvas(&image);
        canvas.SetPenWidth(c.width);
        canvas.MoveTo(c.from.x(), c.from.y());
        canvas.LineTo(c.to.x(), c.to.y());
        EXPECT_EQ(Picture(image), Joined(c.rows)) << "(" << c.from.x() << "," << c.from.y()
                                                  << ") - (" << c.to.x() << "," << c.to.y() << ")";
        EXPECT_EQ(canvas.Position(), c.to);
    }
}

// Measuring text works without a picture too, since TextOut has to advance by the text's width.
TEST_F(CanvasState, WithoutAPictureNothingIsDrawnButThePositionMoves) {
    Canvas canvas;
    canvas.LineTo(5, 5);
    canvas.Rectangle(0, 0, 4, 4);
    canvas.TextOut(1, 2, "12");
    EXPECT_EQ(canvas.Position(), QPoint(1 + canvas.TextWidth("12"), 2));
}

// ---- Text ----

TEST_F(CanvasText, WidthFollowsTheTextAndBoldIsNotNarrower) {
    Canvas canvas;
    EXPECT_EQ(canvas.TextWidth(""), 0);
    EXPECT_GT(canvas.TextWidth("8"), 0);
    EXPECT_GT(canvas.TextWidth("88"), canvas.TextWidth("8"));
    EXPECT_GT(canvas.TextHeight("8"), 0);
    const int regular = canvas.TextWidth("Pair 12");
    canvas.SetFontBold(true);
    EXPECT_GE(canvas.TextWidth("Pair 12"), regular);
}

// The text lies in its cell in the font colour; a solid brush fills the rest of the
// cell, a clear one leaves it; nothing outside the cell changes.
TEST_F(CanvasText, PaintsInsideItsCell) {
    for (FillStyle brush : {FillStyle::Clear, FillStyle::Solid})
        for (bool bold : {false, true}) {
            SCOPED_TRACE(testing::Message() << "brush " << int(brush) << " bold " << bold);
            QImage image = Blank(80, 30);
            Canvas canvas(&image);
            canvas.SetFontColor(kRed);
            canvas.SetFontBold(bold);
            canvas.SetBrushColor(kGreen);
            canvas.SetBrushStyle(brush);
            canvas.TextOut(6, 5, "Ag 17");
            // Measured after SetFontBold, because width and height depend on the current font. The
            // point given to TextOut is the cell's top left corner.
            const QRect cell(6, 5, canvas.TextWidth("Ag 17"), canvas.TextHeight("Ag 17"));
            const char background = brush == FillStyle::Solid ? 'o' : '.';
            int text = 0, filled = 0;
            const std::string picture = Picture(image);
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    // A row is one character longer than the image is wide, for its newline: pixel
                    // (6,5) of this 80 wide picture is at 5 * 81 + 6 = 411.
                    const char p = picture[static_cast<std::size_t>(y) * (image.width() + 1) + x];
                    if (!cell.contains(x, y)) {
                        ASSERT_EQ(p, '.') << "outside the cell at " << x << "," << y;
                    } else {
                        // Any blend of red with the background would read as '?', so this also
                        // proves that the letters have no smoothed edges.
                        ASSERT_TRUE(p == 'r' || p == background) << p << " at " << x << "," << y;
                        text += p == 'r';
                        filled += p == background;
                    }
                }
            EXPECT_GT(text, 10);
            EXPECT_GT(filled, text);
            // QRect's right() is the last column inside, so right() + 1 is 6 plus the text's
            // width. The position moves along the line and keeps its y.
            EXPECT_EQ(canvas.Position(), QPoint(cell.right() + 1, 5));
        }
}

// Texts are stamped from a cache: the pixels are those QPainter paints with the
// canvas's font, whatever the text, the style and the background.
TEST_F(CanvasText, StampsPaintWhatThePainterPaints) {
    for (bool bold : {false, true})
        for (const char* text : {"0", "17", "99", "Ag Wy", "|j"}) {
            SCOPED_TRACE(testing::Message() << text << " bold " << bold);
            QImage stamped = Blank(60, 40, kGreen), painted = Blank(60, 40, kGreen);
            Canvas canvas(&stamped);
            canvas.SetFontColor(kRed);
            canvas.SetFontBold(bold);
            // drawText paints letters only, while the default solid white brush would fill the
            // cell and make the two pictures differ.
            canvas.SetBrushStyle(FillStyle::Clear);
            canvas.TextOut(7, 9, text);
            canvas.TextOut(7, 9, text);  // the second time from the cache

            // This has to stay the same font the canvas uses, in size, weight and smoothing; a
            // change on either side alone makes the pictures differ.
            QFont font = CommonFont();
            font.setPixelSize(11);
            font.setBold(bold);
            font.setStyleStrategy(QFont::NoAntialias);
            QPainter painter(&painted);
            painter.setFont(font);
            painter.setPen(QColor(ColorToRgb(kRed)));
            // drawText takes the baseline and TextOut the top of the cell, so the ascent is added
            // to 9.
            painter.drawText(7, 9 + QFontMetrics(font).ascent(), text);
            painter.end();
            EXPECT_EQ(Picture(stamped), Picture(painted));
        }
}

TEST_F(CanvasText, CellsOffThePictureAreCutOrSkipped) {
    QImage image = Blank(20, 12), expected = Blank(20, 12);
    Canvas canvas(&image);
    canvas.SetBrushColor(kGreen);
    // Partly off: the visible part matches the same text drawn further in, shifted.
    canvas.TextOut(-3, -4, "W8");
    // Three columns and four rows larger than the first picture, to match the shift from (-3,-4)
    // to (0,0). The area starting at (3,4) then shows the same part of the text.
    QImage larger = Blank(23, 16);
    Canvas shifted(&larger);
    shifted.SetBrushColor(kGreen);
    shifted.TextOut(0, 0, "W8");
    EXPECT_EQ(Picture(image), Picture(larger, QRect(3, 4, 20, 12)));
    // Far off: nothing.
    image.fill(ColorToRgb(kWhite));
    // The last two points are the nearest misses: x = 20 is the first column past the picture, and
    // a cell at y = -height ends in row -1.
    for (QPoint at : {QPoint(INT_MAX, 0), QPoint(INT_MIN, INT_MIN), QPoint(0, INT_MAX),
                      QPoint(20, 0), QPoint(0, -canvas.TextHeight("W8"))})
        canvas.TextOut(at.x(), at.y(), "W8");
    EXPECT_EQ(Picture(image), Picture(expected));
    // Skipped text still moves the position; this is where the last of the points above leaves it.
    EXPECT_EQ(canvas.Position(), QPoint(canvas.TextWidth("W8"), -canvas.TextHeight("W8")));
}

// ---- State ----

TEST_F(CanvasState, ResetPutsBackTheDefaultsANewCanvasHas) {
    QImage image = Blank(4, 4, kGreen);
    Canvas canvas(&image);
    const Canvas fresh;
    // Taken from a canvas whose font was never changed, to compare with the width after Reset.
    const int regularWidth = fresh.TextWidth("Pair 12");
    canvas.SetPenColor(kRed);
    canvas.SetPenWidth(2);
    canvas.SetPenStyle(LineStyle::Dotted);
    canvas.SetBrushColor(kGreen);
    canvas.SetBrushStyle(FillStyle::Clear);
    canvas.SetFontColor(kRed);
    canvas.SetFontBold(true);
    canvas.MoveTo(3, 3);
    canvas.Reset();

    // Checking both canvases against the same values keeps Reset and the constructor in step. The
    // list's type is written out because &canvas and &fresh are pointers of different types, from
    // which none could be deduced.
    for (const Canvas* c : std::initializer_list<const Canvas*>{&canvas, &fresh}) {
        EXPECT_EQ(c->PenColor(), 0x000000u);
        EXPECT_EQ(c->PenWidth(), 1);
        EXPECT_EQ(c->PenStyle(), LineStyle::Solid);
        EXPECT_EQ(c->BrushColor(), 0xFFFFFFu);
        EXPECT_EQ(c->BrushStyle(), FillStyle::Solid);
        EXPECT_EQ(c->FontColor(), 0x000000u);
        EXPECT_FALSE(c->FontBold());
        EXPECT_EQ(c->Position(), QPoint(0, 0));
    }
    // The flag alone could be reset while the bold font stayed in use; the measured width shows
    // that the font itself is back.
    EXPECT_EQ(canvas.TextWidth("Pair 12"), regularWidth);
    // No MoveTo here: the line must start at the restored (0,0), and it leaves (3,0) green as its
    // end. The white inside of the rectangle shows the default brush at work, and that Reset keeps
    // the picture attached.
    canvas.LineTo(3, 0);
    canvas.Rectangle(0, 1, 4, 4);
    EXPECT_EQ(Picture(image), Joined({"###o", "####", "#..#", "####"}));
}

}  // namespace
