#pragma once
// The brief guide: "help.rtf" from the current directory, read once at start-up and
// shown in a window of its own beside the main window.

#include <QWidget>

#include "ui_help.h"

class THelpWin : public QWidget, public Ui::THelpWin {
    Q_OBJECT
public:
    explicit THelpWin(QWidget* parent = nullptr);

    // Fills HelpText from "help.rtf": as rich text, else as plain text; a file that
    // cannot be opened leaves the initial line. Nothing is reported either way.
    void LoadHelp();

public slots:
    void CloseButtonClick();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool centred_ = false;
    QSize designSize_;  // the client size the form was laid out for, and where
    QRect designText_;  // the text and the Close button stood in it
    QRect designClose_;
};

extern THelpWin* HelpWin;
