#pragma once
// Window placement.

class QWidget;

// Moves a top-level window so that its frame is centred on the screen it is on. Until a
// window manager has framed and placed a window that is being shown, its frame is not
// known: the window is centred again as the frame becomes known, until it is in place.
void CentreOnScreen(QWidget* window);

// False while a window that CentreOnScreen was given is still being framed and placed
// (for at most a second): a caller about to hold the event loop waits for it.
bool PlacedOnScreen(const QWidget* window);
