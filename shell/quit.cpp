#include "quit.h"

#include <QKeyEvent>

#include "glyphs.h"
#include "screen_place.h"

TQuitForm* QuitForm = nullptr;

TQuitForm::TQuitForm(QWidget* parent) : QDialog(parent) {
    setupUi(this);
    setFixedSize(size());
    yes->setIcon(YesGlyph());
    no->setIcon(NoGlyph());
    connect(yes, &QPushButton::clicked, this, [this] { done(ResultYes); });
    connect(no, &QPushButton::clicked, this, [this] { done(ResultNo); });
}

void TQuitForm::reject() {
    done(ResultCancel);
}

void TQuitForm::keyPressEvent(QKeyEvent* event) {
    // Esc is the No button's key, not a plain cancel. With only buttons in the box, the
    // access keys Y and N work without Alt too, and like every access key whatever the
    // case (with or without Shift).
    const auto others = Qt::KeypadModifier | Qt::ShiftModifier | Qt::AltModifier;
    const bool plain = (event->modifiers() & ~others) == Qt::NoModifier;
    if (plain && (event->key() == Qt::Key_Escape || event->key() == Qt::Key_N)) {
        no->click();
        return;
    }
    if (plain && event->key() == Qt::Key_Y) {
        yes->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Centred on the desktop, with the focus on Yes (first in the focus order) each time
// the question opens.
void TQuitForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CentreOnScreen(this);
    yes->setFocus();
}
