#pragma once
// Shared by the picture readers and writers.

#include <QString>
#include <QtGlobal>

// Qt's warnings while one picture is read or written are not printed: the caller says
// once what was wrong with which file. (libpng and libtiff print some of their own.)
class ImageWarningsHeld {
public:
    ImageWarningsHeld() : previous_(qInstallMessageHandler(&Keep)) { Current() = this; }
    ~ImageWarningsHeld() {
        qInstallMessageHandler(previous_);
        Current() = nullptr;
    }
    ImageWarningsHeld(const ImageWarningsHeld&) = delete;
    ImageWarningsHeld& operator=(const ImageWarningsHeld&) = delete;

private:
    static ImageWarningsHeld*& Current() {
        static ImageWarningsHeld* current = nullptr;
        return current;
    }
    static void Keep(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        ImageWarningsHeld* self = Current();
        if (type == QtFatalMsg && self && self->previous_) self->previous_(type, context, text);
    }

    QtMessageHandler previous_;
};
