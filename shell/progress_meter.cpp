#include "progress_meter.h"

#include "screen_place.h"

TProgressMeter* ProgressMeter = nullptr;

TProgressMeter::TProgressMeter(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setupUi(this);
    setFixedSize(size());
}

// Centred on the desktop the first time it is shown; later it stays where it was put.
void TProgressMeter::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (centred_) return;
    centred_ = true;
    CentreOnScreen(this);
}
