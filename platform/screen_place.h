#pragma once
// Window placement.

class QWidget;

// Moves a top-level window so that its frame is centred on the screen it is on. Until a
// window manager has framed a window that is being shown its frame is not known: the
// window is then centred once more as soon as the frame is there.
void CentreOnScreen(QWidget* window);
