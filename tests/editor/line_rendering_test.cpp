/*
 * Checks the lines drawn in the source and target views pixel by pixel. A test puts pairs in the
 * table, asks for a refresh and then draws the picture it wants on a copy of the blank one, from
 * coordinates worked out by hand. The order of those drawing calls matters, because squares and
 * labels cover parts of the lines drawn before them. Hover tests go through the hit test instead,
 * which repaints single squares in the picture already shown. The last test counts Qt paint events
 * to see how much of the widget each kind of repaint touches.
 */
#include "line_rendering.h"

#include <cmath>
#include <limits>

#include "canvas.h"
#include "editor_fixture.h"

namespace {

// Red is the low byte and blue the high one, the reverse of QRgb, so 0x0000FF is pure red.
constexpr std::uint32_t White = 0xFFFFFF, Lime = 0x00FF00, Red = 0x0000FF, Grey = 0x808080;

// The expected picture: the view's picture before any line, drawn on with the canvas
// from the numbers the line's geometry gives.
class Expected {
public:
    // The deep copy keeps the drawing out of the caller's picture. The canvas is built on a
    // pointer to image_, so image_ has to be declared, and thereby constructed, before canvas_.
    explicit Expected(const QImage& blank) : image_(blank.copy()), canvas_(&image_) {}
    // The path needs at least one point, as the first is read without a check. Colour, width and
    // style are set on each call because earlier calls leave theirs on the canvas.
    Expected& Line(std::initializer_list<QPoint> path, std::uint32_t color, int width = 1,
                   LineStyle style = LineStyle::Solid) {
        canvas_.SetPenColor(color);
        canvas_.SetPenWidth(width);
        canvas_.SetPenStyle(style);
        auto it = path.begin();
        canvas_.MoveTo(it->x(), it->y());
        for (++it; it != path.end(); ++it) canvas_.LineTo(it->x(), it->y());
        return *this;
    }
    // The right and bottom edges lie outside the shape: a point at (130, 40) gives 126 to 134
    // across and covers columns 126 to 133. No pen style is set, so the one from the last Line
    // stays in force.
    Expected& Square(int x1, int y1, int x2, int y2, std::uint32_t color) {
        canvas_.SetPenWidth(1);
        canvas_.SetPenColor(color);
        canvas_.SetBrushStyle(FillStyle::Clear);
        canvas_.Rectangle(x1, y1, x2, y2);
        return *this;
    }
    Expected& Text(int x, int y, const QString& text, std::uint32_t color) {
        canvas_.SetFontColor(color);
        canvas_.SetFontBold(true);
        canvas_.SetBrushStyle(FillStyle::Clear);
        canvas_.TextOut(x, y, text);
        return *this;
    }
    int TextWidth(const QString& text, bool bold) {
        canvas_.SetFontBold(bold);
        return canvas_.TextWidth(text);
    }
    // A reference into this object. On a temporary it holds only to the end of the full
    // expression, which is enough for an argument of SamePixels.
    const QImage& Image() const { return image_; }

private:
    QImage image_;
    Canvas canvas_;
};

// Says where the pictures first differ, so that a failure shows the faulty pixel.
testing::AssertionResult SamePixels(const QImage& got, const QImage& want) {
    // The loops below read both pictures at the same coordinates, so the sizes have to agree
    // first.
    if (got.size() != want.size()) return testing::AssertionFailure() << "sizes differ";
    for (int y = 0; y < got.height(); ++y)
        for (int x = 0; x < got.width(); ++x)
            if (got.pixel(x, y) != want.pixel(x, y))
                return testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << "): expected " << std::hex
                       << ColorAt(want, x, y) << ", got " << ColorAt(got, x, y);
    return testing::AssertionSuccess();
}

class LineRendering : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        OpenPicture(200, 150);
    }
    // Tests call this after a refresh too, so it takes the document's picture and not the view's,
    // which has the lines in it by then.
    QImage Blank() const { return DocumentState.SourcePicture; }
};

// Lines drawn from the geometry's worked examples: segment, both wings, squares.
struct ArrowCase {
    const char* name;
    Vector2D p, q;
    // Two points, one per wing, each 10 back from q along the line and 5 to one side. For (0, 0)
    // to (100, 0) that is x = 100 - 10 = 90 and y = -5 or 5.
    std::initializer_list<QPoint> wings;  // q, wing end, q, wing end
};

TEST_F(LineRendering, ArrowExamplesPaintExactlyTheirPixels) {
    const ArrowCase cases[] = {
        {"horizontal", {0, 0}, {100, 0}, {{90, -5}, {90, 5}}},
        {"vertical up", {50, 100}, {50, 0}, {{45, 10}, {55, 10}}},
    };
    for (const ArrowCase& c : cases) {
        // Without this the pair of the first case would still be drawn in the second.
        ClearPairs();
        AddPair(c.p, c.q);
        RedrawSource();
        const int px = int(c.p.x), py = int(c.p.y), qx = int(c.q.x), qy = int(c.q.y);
        const QPoint w1 = *c.wings.begin(), w2 = *(c.wings.begin() + 1);
        Expected want(Blank());
        // AddPair got no colour, so the line is expected in 0, black. In the first case one wing
        // and part of the start square fall off the picture, so clipping is covered as well.
        want.Line({{px, py}, {qx, qy}, w1}, 0)
            .Line({{qx, qy}, w2}, 0)
            .Square(px - 4, py - 4, px + 4, py + 4, Lime)
            .Square(qx - 4, qy - 4, qx + 4, qy + 4, Lime);
        EXPECT_TRUE(SamePixels(source->Picture(), want.Image())) << c.name;
    }
}

TEST_F(LineRendering, NumbersSitBesideTheStartPoint) {
    EditorModel.ShowNumbers = 1;
    AddPair({20, 30}, {120, 30}, 0x0000FF);    // horizontal: label below p
    AddPair({150, 100}, {150, 40}, 0xFF0000);  // pointing up: label right of p
    AddPair({60, 120}, {60, 120}, 0x008000);   // zero length: 10 right of p
    RedrawSource();

    Expected want(Blank());
    // The first number after a refresh is measured in the regular font, later ones in
    // the bold font the first one left behind.
    const int hw0 = want.TextWidth("0", false) / 2, hw1 = want.TextWidth("1", true) / 2;
    want.Line({{20, 30}, {120, 30}, {110, 25}}, 0x0000FF).Line({{120, 30}, {110, 35}}, 0x0000FF);
    // The label lies 10 from p along the line's direction turned a quarter clockwise on the
    // screen: (1, 0) turns to (0, 1), so 10 below. Half the text width is then taken off both x
    // and y.
    want.Text(20 - hw0, 30 + 10 - hw0, "0", 0x0000FF);
    // A pair's squares come after its line and label, so lime replaces the line's colour where the
    // outline crosses it, as at (23, 30).
    want.Square(16, 26, 24, 34, Lime).Square(116, 26, 124, 34, Lime);
    want.Line({{150, 100}, {150, 40}, {145, 50}}, 0xFF0000).Line({{150, 40}, {155, 50}}, 0xFF0000);
    want.Text(150 + 10 - hw1, 100 - hw1, "1", 0xFF0000);
    want.Square(146, 96, 154, 104, Lime).Square(146, 36, 154, 44, Lime);
    // Zero length leaves no direction to turn, so the label is at a plain x + 10 with no half
    // width taken off, and neither segment nor wings appear.
    want.Text(70, 120, "2", 0x008000);
    want.Square(56, 116, 64, 124, Lime).Square(56, 116, 64, 124, Lime);
    EXPECT_TRUE(SamePixels(source->Picture(), want.Image()));
}

TEST_F(LineRendering, SquaresTruncateEachCoordinateAfterItsArithmetic) {
    AddPair({20.7, 10}, {-0.5, 3});
    RedrawSource();
    Expected want(Blank());
    // Conversion to int cuts toward zero, so -0.5 becomes 0 and not -1.
    want.Line({{20, 10}, {0, 3}}, 0);
    const double len = std::hypot(21.2, 7.0), dx = -21.2, dy = -7.0;
    // The wings start from the uncut q, with len about 22.33: x = -0.5 + 177 / 22.33 = 7.43 gives
    // 7, and y = 3 + 176 / 22.33 = 10.88 gives 10.
    want.Line({{0, 3}, {int(-0.5 - (10 * dx - 5 * dy) / len), int(3 - (10 * dy + 5 * dx) / len)}},
              0);
    want.Line({{0, 3}, {int(-0.5 - (10 * dx + 5 * dy) / len), int(3 - (10 * dy - 5 * dx) / len)}},
              0);
    // The order of sum and cut shows at q's right edge: -0.5 + 4 = 3.5 gives 3, where a q first
    // cut to 0 would give 4.
    want.Square(16, 6, 24, 14, Lime).Square(-4, -1, 3, 7, Lime);
    EXPECT_TRUE(SamePixels(source->Picture(), want.Image()));
}

TEST_F(LineRendering, ThickLinesKeepThinSquares) {
    EditorModel.PenWidth = 2;
    AddPair({30, 40}, {130, 40});
    RedrawSource();
    Expected want(Blank());
    want.Line({{30, 40}, {130, 40}, {120, 35}}, 0, 2).Line({{130, 40}, {120, 45}}, 0, 2);
    want.Square(26, 36, 34, 44, Lime).Square(126, 36, 134, 44, Lime);
    EXPECT_TRUE(SamePixels(source->Picture(), want.Image()));
    EXPECT_EQ(source->DrawingCanvas().PenWidth(), 1) << "the width is not left on the canvas";
}

TEST_F(LineRendering, TargetShowsGreyCopiesUnderItsLinesOrThePictureAlone) {
    AddPair({30, 40}, {130, 40}, 0x0000FF);
    // 60 below the source line, so that the pair's own target line and the grey copy share no
    // pixels.
    PairTable[0].target.p = {30, 100};
    PairTable[0].target.q = {130, 100};
    EditorModel.ShowOrigLines = 1;
    RedrawViews();
    Expected want(DocumentState.TargetPicture);
    want.Line({{30, 40}, {130, 40}, {120, 35}}, Grey, 1, LineStyle::Dotted)
        .Line({{130, 40}, {120, 45}}, Grey, 1, LineStyle::Dotted)
        .Square(26, 36, 34, 44, Lime)
        .Square(126, 36, 134, 44, Lime);
    want.Line({{30, 100}, {130, 100}, {120, 95}}, 0x0000FF)
        .Line({{130, 100}, {120, 105}}, 0x0000FF)
        .Square(26, 96, 34, 104, Lime)
        .Square(126, 96, 134, 104, Lime);
    EXPECT_TRUE(SamePixels(target->Picture(), want.Image()));
    EXPECT_TRUE(SamePixels(source->Picture(), Expected(Blank())
                                                  .Line({{30, 40}, {130, 40}, {120, 35}}, 0x0000FF)
                                                  .Line({{130, 40}, {120, 45}}, 0x0000FF)
                                                  .Square(26, 36, 34, 44, Lime)
                                                  .Square(126, 36, 134, 44, Lime)
                                                  .Image()))
        << "the source view has no copies";

    // setChecked does not emit clicked, so the test calls the handler itself.
    clearPreview->setChecked(true);
    ClearPreviewClick();
    EXPECT_TRUE(SamePixels(target->Picture(), DocumentState.TargetPicture));
}

TEST_F(LineRendering, HoverRepaintsOneSquareInPlaceAndOnlyOnce) {
    AddPair({30, 40}, {130, 40});
    RedrawSource();
    // The hover paints into the view's own picture, so the state before it must be kept in a
    // separate copy.
    const QImage before = source->Picture().copy();
    ASSERT_EQ(HitTestHandles(PairTable[0].source, 132, 38, true), 1);
    Expected after(before);
    after.Square(126, 36, 134, 44, Red);
    EXPECT_TRUE(SamePixels(source->Picture(), after.Image()));
    EXPECT_EQ(PairTable[0].source.active[1], 1);

    // Moving off repaints it in the point colour; a second move repaints nothing.
    source->Picture().setPixel(126, 36, qRgb(1, 2, 3));
    EXPECT_EQ(HitTestHandles(PairTable[0].source, 80, 80, true), -1);
    EXPECT_EQ(ColorAt(source->Picture(), 126, 36), Lime);
    // A marker on the square's corner: a repaint would turn it lime, so reading back 0x030201,
    // which is qRgb(1, 2, 3) with red in the low byte, shows that nothing was drawn.
    source->Picture().setPixel(126, 36, qRgb(1, 2, 3));
    HitTestHandles(PairTable[0].source, 81, 80, true);
    EXPECT_EQ(ColorAt(source->Picture(), 126, 36), 0x030201u) << "repainted again";
}

TEST_F(LineRendering, ShortLineHighlightsBothSquaresAndAnswersQ) {
    AddPair({50, 50}, {53, 50});
    RedrawSource();
    // The squares overlap, 46 to 53 around p and 49 to 56 around q, and (51, 52) lies in both. The
    // answer is then 1, the index of q.
    EXPECT_EQ(HitTestHandles(PairTable[0].source, 51, 52, true), 1);
    EXPECT_EQ(PairTable[0].source.active[0], 1);
    EXPECT_EQ(PairTable[0].source.active[1], 1);
    RedrawSource();  // the flags survive a refresh
    // A corner of p's square alone, since q's starts at 49, so it shows that the point not named
    // in the answer is highlighted too.
    EXPECT_EQ(ColorAt(source->Picture(), 46, 46), Red);
}

TEST_F(LineRendering, CoordinatesNoIntHoldsDrawSafely) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EditorModel.ShowNumbers = 1;
    AddPair({nan, 20}, {40, 20});
    AddPair({10, 60}, {inf, 60});
    AddPair({-1e300, 90}, {1e300, 90});
    // Finite, but past the int limit of 2147483647. Converting such a value to int is undefined in
    // C++, just as for NaN and infinity.
    AddPair({3e9, 5}, {-3e9, 5});
    RedrawViews();  // no undefined conversion (the sanitizer build checks)
    // A line across the picture at y = 90 is still drawn where it lies.
    EXPECT_EQ(ColorAt(source->Picture(), 100, 90), 0u);
    EXPECT_EQ(ColorAt(source->Picture(), 100, 91), White);
    // A NaN turned into 0 would put p at (0, 20), exactly here.
    EXPECT_EQ(HitTestHandles(PairTable[0].source, 0, 20, true), -1);
}

TEST_F(LineRendering, NothingIsDrawnBeforeAnImageIsOpen) {
    DocumentState.ImageLoaded = false;
    const QImage before = source->Picture().copy();
    AddPair({10, 10}, {100, 10});
    ShowNumbersClick(true);
    EXPECT_EQ(EditorModel.ShowNumbers, 1);
    EXPECT_TRUE(SamePixels(source->Picture(), before));
}

// A refresh repaints the view; a hover repaints its squares and nothing more.
class PaintCounter : public QObject {
public:
    int paints = 0;
    QRegion region;
    // Returning false lets the widget still receive the event and paint itself.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            region += static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }
};

TEST_F(LineRendering, RefreshRepaintsTheViewAndHoverOnlyItsSquares) {
    AddPair({30, 40}, {130, 40});
    RedrawViews();
    // Delivers the paints still queued, which would otherwise be counted once the filters are
    // installed.
    QApplication::processEvents();
    PaintCounter sourcePaints, targetPaints;
    source->installEventFilter(&sourcePaints);
    target->installEventFilter(&targetPaints);

    RedrawSource();
    QApplication::processEvents();
    EXPECT_EQ(sourcePaints.paints, 1);
    EXPECT_EQ(targetPaints.paints, 0) << "only the view being edited";
    EXPECT_TRUE(sourcePaints.region.contains(source->rect()));

    sourcePaints.paints = 0;
    sourcePaints.region = QRegion();
    HitTestHandles(PairTable[0].source, 130, 40, true);
    QApplication::processEvents();
    EXPECT_EQ(sourcePaints.paints, 1);
    // Exactly the square of q, starting at 130 - 4 and 40 - 4; repainting anything more would
    // enlarge the box.
    EXPECT_EQ(sourcePaints.region.boundingRect(), QRect(126, 36, 8, 8));
}

}  // namespace
