#pragma once
// The about box: closes on a click anywhere or on any key that types a character.

#include <QDialog>

#include "ui_about.h"

class TAboutForm : public QDialog, public Ui::TAboutForm {
    Q_OBJECT
public:
    explicit TAboutForm(QWidget* parent = nullptr);

public slots:
    void FormClick();
    void FormKeyPress(const QString& typed);

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

extern TAboutForm* AboutForm;
