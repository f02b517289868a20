#pragma once
// The application object, and its standard error box for failures that no handler
// dealt with.

#include <QApplication>
#include <QString>
#include <functional>

// The standard error box's text: the message, with "." appended when its last
// character sorts after ".".
QString ErrorBoxText(const QString& message);

// Shows the standard error box (the application title as caption, an error icon, OK)
// and returns when it is closed.
void ShowStandardError(const QString& message);

// Lets tests answer the standard error box: while set, it receives the box's text
// instead of a box being shown. An empty function restores the real box.
void SetStandardErrorHook(std::function<void(const QString&)> hook);

// Catches any exception that escapes an event handler, shows it in the standard
// error box and lets the program go on.
class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// The text of whatever exception is being handled (inside a catch block).
QString CurrentExceptionText();
