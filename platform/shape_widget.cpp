/*
 * Paints a rectangle from a colour and a clear flag, which the setters change before asking for a
 * repaint, and turns mouse presses into a signal.
 */
#include "shape_widget.h"

#include <QMouseEvent>
#include <QPainter>

#include "color.h"
#include "image_view.h"

ShapeWidget::ShapeWidget(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
}

void ShapeWidget::SetBrushColor(std::uint32_t color) {
    color_ = color & 0x00FFFFFF;
    clear_ = false;
    update();
}

void ShapeWidget::SetBrushClear() {
    clear_ = true;
    update();
}

void ShapeWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect r = rect();
    if (!clear_) painter.fillRect(r, QColor(ColorToRgb(color_)));
    painter.setPen(Qt::black);
    // The outline reaches one pixel past the rectangle's width and height: a widget 10 pixels wide
    // needs 9 here to keep its right edge visible.
    painter.drawRect(r.adjusted(0, 0, -1, -1));
}

void ShapeWidget::mousePressEvent(QMouseEvent* event) {
    const QPoint p = PixelPosition(event);
    emit MouseDown(ButtonNumber(event->button()),
                   ShiftStateOf(event->modifiers(), event->buttons()), p.x(), p.y());
}
