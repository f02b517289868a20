#pragma once
// The main window's status line, with a hold time, and the error box. Any part of the
// program reports through these; the window binds its bar, its timer and its error box
// at start-up.

#include <QString>
#include <functional>

class QStatusBar;
class QTimer;

// True while a timed message is held; every other message is dropped meanwhile.
extern bool StatusLocked;

// Shows text on the status line unless a message is being held. A positive holdMs
// holds the text that long.
void ShowStatus(const QString& text, int holdMs);

// The hold timer's first tick: ends the hold. The text stays on the line.
void StatusExpired();

// Shows text in the modal error box and returns when the user has closed it.
void ShowError(const QString& text);

// The bar and the hold timer that ShowStatus writes to. Only ShowStatus writes the bar
// from then on: the status tips of menu items and other controls no longer reach it.
// Null for either unbinds both.
void BindStatusLine(QStatusBar* bar, QTimer* timer);

// What ShowError runs; empty shows nothing.
void SetErrorBox(std::function<void(const QString&)> show);
