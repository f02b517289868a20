#pragma once
// The window shown while a warp runs.

#include <QDialog>

#include "ui_progress_meter.h"

class TProgressMeter : public QDialog, public Ui::TProgressMeter {
    Q_OBJECT
public:
    explicit TProgressMeter(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    // The window goes when the run is over, not when the window manager asks.
    void closeEvent(QCloseEvent* event) override;
};

extern TProgressMeter* ProgressMeter;
