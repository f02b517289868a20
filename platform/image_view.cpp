#include "image_view.h"

#include <QMouseEvent>
#include <QPainter>

int ButtonNumber(Qt::MouseButton button) {
    switch (button) {
        case Qt::RightButton:
            return ButtonRight;
        case Qt::MiddleButton:
            return ButtonMiddle;
        default:
            return ButtonLeft;
    }
}

QPoint PixelPosition(const QMouseEvent* event) {
    const QPointF p = event->position();
    return QPoint(static_cast<int>(p.x()), static_cast<int>(p.y()));
}

int ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
    int shift = 0;
    if (modifiers & Qt::ShiftModifier) shift |= ShiftKey;
    if (modifiers & Qt::AltModifier) shift |= AltKey;
    if (modifiers & Qt::ControlModifier) shift |= CtrlKey;
    if (buttons & Qt::LeftButton) shift |= LeftButtonDown;
    if (buttons & Qt::RightButton) shift |= RightButtonDown;
    if (buttons & Qt::MiddleButton) shift |= MiddleButtonDown;
    return shift;
}

ImageView::ImageView(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::CrossCursor);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QImage& ImageView::Picture() {
    if (picture_.isNull()) {
        picture_ = QImage(size(), QImage::Format_RGB32);
        picture_.fill(Qt::white);
        canvas_.SetImage(&picture_);
        canvas_.Reset();
    }
    return picture_;
}

void ImageView::SetPicture(const QImage& image) {
    picture_ = image.convertToFormat(QImage::Format_RGB32);
    picture_.detach();
    canvas_.SetImage(&picture_);
    canvas_.Reset();
    update();
}

Canvas& ImageView::DrawingCanvas() {
    Picture();
    update();
    return canvas_;
}

void ImageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Outside the picture the view shows the window's background.
    painter.fillRect(rect(), palette().window());
    if (!picture_.isNull()) painter.drawImage(0, 0, picture_);
}

// Qt grabs the mouse for the widget between a press and its release, so moves and
// the release keep coming here even when the pointer leaves the view.
void ImageView::mousePressEvent(QMouseEvent* event) {
    const QPoint p = PixelPosition(event);
    emit MouseDown(ButtonNumber(event->button()),
                   ShiftStateOf(event->modifiers(), event->buttons()), p.x(), p.y());
}

void ImageView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = PixelPosition(event);
    emit MouseMove(ShiftStateOf(event->modifiers(), event->buttons()), p.x(), p.y());
}

void ImageView::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint p = PixelPosition(event);
    emit MouseUp(ButtonNumber(event->button()), ShiftStateOf(event->modifiers(), event->buttons()),
                 p.x(), p.y());
}
