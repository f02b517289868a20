/*
 * Application::notify catches what an event handler lets escape, has CurrentExceptionText word it
 * while the exception is still being handled, and passes that to ShowStandardError, which gives it
 * to the hook if one is set and otherwise blocks in a modal box.
 */
#include "app_errors.h"

#include <QMessageBox>
#include <exception>
#include <new>

namespace {
std::function<void(const QString&)>& ErrorHook() {
    static std::function<void(const QString&)> hook;
    return hook;
}
}  // namespace

QString ErrorBoxText(const QString& message) {
    // "Disk full" gains a full stop, while "Stop!" stays as it is, since "!" (33) sorts before "."
    // (46).
    if (!message.isEmpty() && message.back() > QChar('.')) return message + ".";
    return message;
}

void ShowStandardError(const QString& message) {
    const QString text = ErrorBoxText(message);
    if (ErrorHook()) {
        ErrorHook()(text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Lintrope"), text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);  // a message is never markup, whatever it holds
    box.exec();
}

void SetStandardErrorHook(std::function<void(const QString&)> hook) {
    ErrorHook() = std::move(hook);
}

QString CurrentExceptionText() {
    try {
        // Rethrows the exception being handled to sort it by type; with none in flight this ends
        // the program. bad_alloc is caught first because it is also a std::exception.
        throw;
    } catch (const std::bad_alloc&) {
        return QStringLiteral("Out of memory");
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowStandardError(CurrentExceptionText());
    }
    return false;
}
