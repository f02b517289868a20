#include "screen_place.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

constexpr const char* WatchName = "lintrope-frame-watch";

// Where the client area goes so that the frame around it, of the given margins, is
// centred on the window's screen.
QPoint CentredClient(const QWidget* window, const QMargins& frame) {
    const QScreen* screen = window->screen();
    if (!screen) return window->pos();
    QRect outer(QPoint(), window->size().grownBy(frame));
    outer.moveCenter(screen->availableGeometry().center());
    return outer.topLeft() + QPoint(frame.left(), frame.top());
}

// A window is placed by its client area: a frame position given to a window that is on
// the screen already would count the frame twice under some window managers.
void Centre(QWidget* window, const QMargins& frame) {
    const QPoint client = CentredClient(window, frame);
    if (QWindow* handle = window->windowHandle())
        handle->setPosition(client);
    else
        window->move(client);
}

QMargins FrameOf(const QWidget* window) {
    const QWindow* handle = window->windowHandle();
    return handle ? handle->frameMargins() : QMargins();
}

// Only X11 window managers frame windows after they are shown and place them anew.
bool FramedLater() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// Watches a window that has just been shown. A window manager frames and places it in
// steps, and the margins read in between can be wrong, in any order of map, frame and
// move events: so every move or expose that finds the window away from its centred place
// (for the frame known then) centres it again, until an event finds it in place, or a
// second has passed (a window that gets no frame has no window manager to wait for).
class FrameWatch : public QObject {
public:
    explicit FrameWatch(QWidget* widget) : QObject(widget->windowHandle()), widget_(widget) {
        setObjectName(WatchName);
        parent()->installEventFilter(this);
        limit_.setSingleShot(true);
        connect(&limit_, &QTimer::timeout, this, [this] { Finish(); });
        Restart();
    }

    // Watches anew: the window is being shown again.
    void Restart() {
        if (!FramedLater()) return Finish();
        limit_.start(PlacingLimitMs);
    }

    bool eventFilter(QObject*, QEvent* event) override {
        if (done_ || (event->type() != QEvent::Expose && event->type() != QEvent::Move))
            return false;
        const QMargins frame = FrameOf(widget_);
        if (frame.isNull()) return false;
        if (widget_->windowHandle()->position() == CentredClient(widget_, frame))
            Finish();
        else
            Centre(widget_, frame);
        return false;
    }

    bool Done() const { return done_; }

private:
    void Finish() {
        if (done_) return;
        done_ = true;
        limit_.stop();
        setObjectName(QString());  // a later show starts a watch of its own
        deleteLater();
    }

    static constexpr int PlacingLimitMs = 1000;
    QWidget* widget_;
    QTimer limit_;
    bool done_ = false;
};

FrameWatch* WatchOf(const QWidget* window) {
    const QWindow* handle = window->windowHandle();
    return handle ? static_cast<FrameWatch*>(
                        handle->findChild<QObject*>(WatchName, Qt::FindDirectChildrenOnly))
                  : nullptr;
}

}  // namespace

void CentreOnScreen(QWidget* window) {
    Centre(window, FrameOf(window));
    if (!window->windowHandle()) return;
    if (FrameWatch* watch = WatchOf(window))
        watch->Restart();
    else
        new FrameWatch(window);
}

bool PlacedOnScreen(const QWidget* window) {
    const FrameWatch* watch = WatchOf(window);
    return !watch || watch->Done();
}
