#pragma once
// The quit question asked before the main window closes.

#include <QDialog>

#include "ui_quit.h"

// Modal results of the quit question.
enum ModalResult : int { ResultCancel = 2, ResultYes = 6, ResultNo = 7 };

class TQuitForm : public QDialog, public Ui::TQuitForm {
    Q_OBJECT
public:
    explicit TQuitForm(QWidget* parent = nullptr);
    // The window's close button answers Cancel.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
};

extern TQuitForm* QuitForm;
