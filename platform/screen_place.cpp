#include "screen_place.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {

constexpr const char* WatchName = "lintrope-frame-watch";

// Places the client area so that the frame around it, of the given margins, is centred.
// A window is placed by its client area: a frame position given to a window that is on
// the screen already would count the frame twice under some window managers.
void Centre(QWidget* window, const QMargins& frame) {
    const QScreen* screen = window->screen();
    if (!screen) return;
    QRect outer(QPoint(), window->size().grownBy(frame));
    outer.moveCenter(screen->availableGeometry().center());
    const QPoint client = outer.topLeft() + QPoint(frame.left(), frame.top());
    if (QWindow* handle = window->windowHandle())
        handle->setPosition(client);
    else
        window->move(client);
}

QMargins FrameOf(const QWidget* window) {
    const QWindow* handle = window->windowHandle();
    return handle ? handle->frameMargins() : QMargins();
}

// Watches a window that has just been shown: the first move or expose with its frame
// known centres it again. A window exposed without a frame has none to wait for (no
// window manager, or one that draws none).
class FrameWatch : public QObject {
public:
    explicit FrameWatch(QWidget* widget) : QObject(widget->windowHandle()), widget_(widget) {
        setObjectName(WatchName);
        parent()->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override {
        const bool expose = event->type() == QEvent::Expose;
        if (done_ || (!expose && event->type() != QEvent::Move)) return false;
        const QMargins frame = FrameOf(widget_);
        if (frame.isNull() && !expose) return false;
        done_ = true;
        deleteLater();
        if (!frame.isNull()) Centre(widget_, frame);
        return false;
    }

private:
    QWidget* widget_;
    bool done_ = false;
};

}  // namespace

void CentreOnScreen(QWidget* window) {
    Centre(window, FrameOf(window));
    QWindow* handle = window->windowHandle();
    if (handle && !handle->findChild<QObject*>(WatchName, Qt::FindDirectChildrenOnly))
        new FrameWatch(window);
}
