/*
 * A fixed-size dialog with a title bar but no close button, centred again whenever it is shown.
 */
#include "progress_meter.h"

#include <QCloseEvent>

#include "screen_place.h"

TProgressMeter* ProgressMeter = nullptr;

TProgressMeter::TProgressMeter(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setupUi(this);
    setFixedSize(size());
}

void TProgressMeter::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CentreOnScreen(this);  // on the desktop at every run
}

void TProgressMeter::closeEvent(QCloseEvent* event) {
    // Spontaneous closes come from the window system; a close() call from the program passes
    // through.
    if (event->spontaneous()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
