#include "about.h"

#include <QKeyEvent>

#include "screen_place.h"

TAboutForm* AboutForm = nullptr;

TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent) {
    setupUi(this);
    setFixedSize(size());
}

void TAboutForm::FormClick() {
    accept();
}

// The labels do not take clicks, so a click on any of them arrives here as well.
void TAboutForm::mousePressEvent(QMouseEvent*) {
    FormClick();
}

void TAboutForm::keyPressEvent(QKeyEvent* event) {
    FormKeyPress(event->text());
}

// Keys that type a character (letters, digits, Space, Enter, Esc) close the box;
// arrows and function keys type nothing and do nothing.
void TAboutForm::FormKeyPress(const QString& typed) {
    if (!typed.isEmpty()) FormClick();
}

void TAboutForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CentreOnScreen(this);  // on the desktop, not over the main window
}
