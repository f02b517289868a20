#include "status_line.h"

#include "errbox.h"
#include "warp_gui.h"

bool StatusLocked = false;

void ShowStatus(const QString& text, int holdMs) {
    if (StatusLocked) return;
    if (holdMs > 0) {
        QTimer* timer = MainWin->Timer;
        // A timer still running (its hold was ended early by the warp) keeps its
        // schedule unless the new hold has another length.
        if (!timer->isActive() || timer->interval() != holdMs) timer->start(holdMs);
        StatusLocked = true;
    }
    MainWin->StatusBar->showMessage(text);
}

void StatusExpired() {
    MainWin->Timer->stop();
    StatusLocked = false;
}

void ShowError(const QString& text) {
    ErrForm->ErrText->setText(text);
    ErrForm->exec();
}
