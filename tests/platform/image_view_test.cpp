/*
 * Checks on real widgets that a view creates, copies and draws into its picture, and that mouse
 * events reach its signals with the expected numbers. The picture cases draw through the canvas
 * and read pixels back from the view. The mouse cases create their signal spies before QTest sends
 * events, since a spy records only what is emitted during its life. A separate shape widget is
 * checked by grabbing what it paints.
 */
#include "image_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include "shape_widget.h"

namespace {

class ImageViewTest : public testing::Test {};

TEST_F(ImageViewTest, BlankViewGetsAWhiteBitmapOfItsOwnSize) {
    ImageView view;
    view.resize(450, 520);
    // No bitmap exists until the canvas is asked for, so the view must have its size before that
    // call.
    EXPECT_FALSE(view.HasPicture());
    Canvas& canvas = view.DrawingCanvas();
    ASSERT_TRUE(view.HasPicture());
    EXPECT_EQ(view.Picture().size(), QSize(450, 520));
    EXPECT_EQ(view.Picture().pixel(449, 519), qRgb(255, 255, 255));
    EXPECT_EQ(view.cursor().shape(), Qt::CrossCursor);
    canvas.MoveTo(0, 0);
    canvas.LineTo(3, 0);
    EXPECT_EQ(view.Picture().pixel(2, 0), qRgb(0, 0, 0)) << "the canvas draws into the picture";
}

TEST_F(ImageViewTest, PictureIsAnIndependentCopyWithAFreshCanvas) {
    ImageView view;
    view.resize(40, 30);
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(qRgb(10, 20, 30));
    view.DrawingCanvas().SetPenWidth(2);
    view.SetPicture(image);
    // Painting the source black afterwards shows that the view's pixels do not follow it.
    image.fill(qRgb(0, 0, 0));
    EXPECT_EQ(view.Picture().pixel(5, 5), qRgb(10, 20, 30));
    EXPECT_EQ(view.DrawingCanvas().PenWidth(), 1) << "a new picture starts with the defaults";
    view.DrawingCanvas().MoveTo(0, 1);
    view.DrawingCanvas().LineTo(5, 1);
    EXPECT_EQ(image.pixel(1, 1), qRgb(0, 0, 0));
    EXPECT_EQ(view.Picture().pixel(1, 1), qRgb(0, 0, 0));
    // Row 2 keeps the fill, so the line on row 1 is one pixel thick.
    EXPECT_EQ(view.Picture().pixel(1, 2), qRgb(10, 20, 30));
}

TEST_F(ImageViewTest, MouseEventsArriveAsButtonShiftAndPosition) {
    QWidget window;
    window.resize(200, 100);
    auto* view = new ImageView(&window);
    view->setGeometry(10, 10, 100, 80);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QSignalSpy down(view, &ImageView::MouseDown);
    QSignalSpy move(view, &ImageView::MouseMove);
    QSignalSpy up(view, &ImageView::MouseUp);

    QTest::mousePress(view, Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier,
                      QPoint(12, 34));
    ASSERT_EQ(down.count(), 1);
    // The state on press includes the button itself; on release below just AltKey is left, because
    // the button is already up.
    EXPECT_EQ(down[0], (QList<QVariant>{ButtonLeft, ShiftKey | CtrlKey | LeftButtonDown, 12, 34}));

    // Between press and release the view keeps the mouse, also outside its area.
    QTest::mouseMove(view, QPoint(150, 5));
    ASSERT_GE(move.count(), 1);
    const QList<QVariant> last = move.last();
    // A move carries no button, so x and y sit at 1 and 2, not 2 and 3; 150 lies beyond the view's
    // width of 100.
    EXPECT_EQ(last[1].toInt(), 150);
    EXPECT_EQ(last[2].toInt(), 5);

    QTest::mouseRelease(view, Qt::LeftButton, Qt::AltModifier, QPoint(150, 5));
    ASSERT_EQ(up.count(), 1);
    EXPECT_EQ(up[0], (QList<QVariant>{ButtonLeft, AltKey, 150, 5}));

    QTest::mousePress(view, Qt::RightButton, {}, QPoint(1, 2));
    EXPECT_EQ(down.last()[0].toInt(), ButtonRight);
    QTest::mouseRelease(view, Qt::RightButton, {}, QPoint(1, 2));
}

TEST_F(ImageViewTest, ShapeFillsAndReportsPresses) {
    ShapeWidget shape;
    shape.resize(17, 17);
    EXPECT_TRUE(shape.BrushClear());
    shape.setProperty("brushColor", 0x0000FF00);
    EXPECT_EQ(shape.BrushColor(), 0x0000FF00u);
    const QImage shot = shape.grab().toImage();
    EXPECT_EQ(shot.pixel(8, 8), qRgb(0, 255, 0)) << "lime inside";
    EXPECT_EQ(shot.pixel(0, 8), qRgb(0, 0, 0)) << "black outline";
    // The last pixel of a 17 by 17 widget: the outline must reach the far edge.
    EXPECT_EQ(shot.pixel(16, 16), qRgb(0, 0, 0));
    QSignalSpy down(&shape, &ShapeWidget::MouseDown);
    QTest::mousePress(&shape, Qt::LeftButton, {}, QPoint(3, 4));
    ASSERT_EQ(down.count(), 1);
    EXPECT_EQ(down[0][0].toInt(), ButtonLeft);
}

}  // namespace
