/*
 * Translates Qt's mouse values into the plain numbers and bits the handlers take, keeping no state
 * between calls.
 */
#include "mouse_input.h"

#include <QMouseEvent>

int ButtonNumber(Qt::MouseButton button) {
    switch (button) {
        case Qt::RightButton:
            return ButtonRight;
        case Qt::MiddleButton:
            return ButtonMiddle;
        // Further buttons, and no button at all, are reported as left.
        default:
            return ButtonLeft;
    }
}

QPoint PixelPosition(const QMouseEvent* event) {
    const QPointF p = event->position();
    return QPoint(static_cast<int>(p.x()), static_cast<int>(p.y()));
}

// Shift with the right button held gives 1 + 16 = 17; other modifiers and buttons leave no bit.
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
