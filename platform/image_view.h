#pragma once
// The image view: shows its picture at (0, 0), draws into it, and hands mouse
// events on to the window as (button, shift state, x, y).

#include <QImage>
#include <QWidget>

#include "canvas.h"

// Shift-state bits, as the window's handlers receive them.
enum ShiftBits : int {
    ShiftKey = 1,
    AltKey = 2,
    CtrlKey = 4,
    LeftButtonDown = 8,
    RightButtonDown = 16,
    MiddleButtonDown = 32,
};

// Mouse buttons as numbered for the handlers.
enum ViewButton : int { ButtonLeft = 0, ButtonRight = 1, ButtonMiddle = 2 };

int ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);
int ButtonNumber(Qt::MouseButton button);
// The event's position in whole pixels, truncated toward zero.
QPoint PixelPosition(const QMouseEvent* event);

class ImageView : public QWidget {
    Q_OBJECT
public:
    explicit ImageView(QWidget* parent = nullptr);

    // The picture shown; a view that has none gets a white bitmap of its own size
    // the first time it is asked for one, so that it can be drawn on from the start.
    QImage& Picture();
    bool HasPicture() const { return !picture_.isNull(); }
    // Replaces the picture with a copy of image (Format_RGB32) and repaints. The
    // canvas starts over with its defaults on the new picture.
    void SetPicture(const QImage& image);

    // The canvas that draws into the picture (creating the white bitmap when there is
    // none yet); the view repaints once the caller's drawing is done.
    Canvas& DrawingCanvas();

signals:
    void MouseDown(int button, int shift, int x, int y);
    void MouseMove(int shift, int x, int y);
    void MouseUp(int button, int shift, int x, int y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage picture_;
    Canvas canvas_;
};
