#include "status_line.h"

#include <QEvent>
#include <QMainWindow>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>

bool StatusLocked = false;

namespace {

// Qt writes a menu item's (empty) status tip into the window's bar when the pointer
// moves over the item, wiping a held message. Status tips stop at the window.
class StatusTipBlocker : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* event) override {
        return event->type() == QEvent::StatusTip;
    }
};

struct StatusLine {
    QPointer<QStatusBar> bar;
    QPointer<QTimer> timer;
    QPointer<StatusTipBlocker> blocker;
    std::function<void(const QString&)> errorBox;
};

StatusLine& Line() {
    static StatusLine line;
    return line;
}

}  // namespace

void BindStatusLine(QStatusBar* bar, QTimer* timer) {
    StatusLine& line = Line();
    delete line.blocker;
    line.bar = bar && timer ? bar : nullptr;
    line.timer = bar && timer ? timer : nullptr;
    if (!line.bar) return;
    QWidget* window = bar->window();
    line.blocker = new StatusTipBlocker(window);
    window->installEventFilter(line.blocker);
}

void SetErrorBox(std::function<void(const QString&)> show) {
    Line().errorBox = std::move(show);
}

void ShowStatus(const QString& text, int holdMs) {
    if (StatusLocked) return;
    StatusLine& line = Line();
    if (holdMs > 0) {
        // A timer still running (its hold was ended early by the warp) keeps its
        // schedule unless the new hold has another length.
        if (line.timer && (!line.timer->isActive() || line.timer->interval() != holdMs))
            line.timer->start(holdMs);
        StatusLocked = true;
    }
    if (line.bar) line.bar->showMessage(text);
}

void StatusExpired() {
    if (Line().timer) Line().timer->stop();
    StatusLocked = false;
}

void ShowError(const QString& text) {
    if (Line().errorBox) Line().errorBox(text);
}
