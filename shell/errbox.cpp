#include "errbox.h"

#include <QKeyEvent>

#include "screen_place.h"

TErrForm* ErrForm = nullptr;

TErrForm::TErrForm(QWidget* parent) : QDialog(parent) {
    setupUi(this);
    connect(Button1, &QPushButton::clicked, this, &TErrForm::Button1Click);
}

void TErrForm::Button1Click() {
    accept();
}

void TErrForm::keyPressEvent(QKeyEvent* event) {
    // The box has no cancel button: Esc does not close it.
    if (event->key() == Qt::Key_Escape) return;
    QDialog::keyPressEvent(event);
}

void TErrForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CentreOnScreen(this);  // on the desktop, not over the main window
}
