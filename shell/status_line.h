#pragma once
// Notes on the main window's status line, with a hold time, and the error box.

#include <QString>

// True while a timed message is held; every other message is dropped meanwhile.
extern bool StatusLocked;

// Shows text on the status line unless a message is being held. A positive holdMs
// holds the text that long.
void ShowStatus(const QString& text, int holdMs);

// The hold timer's first tick: ends the hold. The text stays on the line.
void StatusExpired();

// Shows text in the modal error box and returns when the user has closed it.
void ShowError(const QString& text);
