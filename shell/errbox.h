#pragma once
// The error box that ShowError fills and shows.

#include <QDialog>

#include "ui_errbox.h"

class TErrForm : public QDialog, public Ui::TErrForm {
    Q_OBJECT
public:
    explicit TErrForm(QWidget* parent = nullptr);

public slots:
    void Button1Click();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

extern TErrForm* ErrForm;
