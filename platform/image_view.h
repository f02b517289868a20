#pragma once
// The image view: shows its picture at (0, 0), draws into it, and hands mouse
// events on to the window as (button, shift state, x, y).

#include <QImage>
#include <QWidget>

#include "canvas.h"
#include "mouse_input.h"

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
    // Shows a copy of the part of picture that the view can show (its top-left corner,
    // at most the view's size), in place of the picture it had.
    void ShowPicture(const QImage& picture);

    // The canvas that draws into the picture (creating the white bitmap when there is
    // none yet); the view repaints what was drawn once the caller's drawing is done.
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
    void TakePicture(QImage picture);

    QImage picture_;
    Canvas canvas_;
};
