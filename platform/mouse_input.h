#pragma once
// Mouse and key events as the window's handlers receive them: a button number, a set
// of shift bits and whole-pixel positions.

#include <QPoint>

class QMouseEvent;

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
