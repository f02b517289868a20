#include "image_view.h"

#include <QMouseEvent>
#include <QPainter>

ImageView::ImageView(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::CrossCursor);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    canvas_.SetPaintedHook([this](const QRect& painted) { update(painted); });
}

QImage& ImageView::Picture() {
    if (picture_.isNull()) {
        picture_ = QImage(size(), QImage::Format_RGB32);
        picture_.fill(Qt::white);
        canvas_.SetImage(&picture_);
        canvas_.Reset();
        update();
    }
    return picture_;
}

void ImageView::TakePicture(QImage picture) {
    picture_ = std::move(picture);
    picture_.detach();
    canvas_.SetImage(&picture_);
    canvas_.Reset();
    update();
}

void ImageView::SetPicture(const QImage& image) {
    TakePicture(image.convertToFormat(QImage::Format_RGB32));
}

void ImageView::ShowPicture(const QImage& picture) {
    const QRect shown = rect() & picture.rect();
    TakePicture(picture.copy(shown).convertToFormat(QImage::Format_RGB32));
}

Canvas& ImageView::DrawingCanvas() {
    Picture();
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

// Once the mouse is let go, the view under the pointer learns where it is, as it would
// from a move: what lies under a pointer that stays still can be grabbed at once.
void ImageView::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint p = PixelPosition(event);
    const int shift = ShiftStateOf(event->modifiers(), event->buttons());
    emit MouseUp(ButtonNumber(event->button()), shift, p.x(), p.y());
    if (rect().contains(event->position().toPoint())) emit MouseMove(shift, p.x(), p.y());
}
