#pragma once
// The main window: the two views, the parameters, the options, the menu and the
// status line. Its handlers are one-line slots into the routines of the program.

#include <QMainWindow>
#include <QTimer>

#include "command_group.h"
#include "dialogs.h"
#include "geometry.h"
#include "ui_warp_gui.h"

class TMainWin : public QMainWindow, public Ui::TMainWin {
    Q_OBJECT
public:
    explicit TMainWin(QWidget* parent = nullptr);

    QTimer* Timer;  // the status line's hold timer

    // The window sees every key pressed in it before the focused control does;
    // setting key to 0 keeps it from that control.
    void FormKeyDown(int& key, int shift);

public slots:
    void FormCreate();
    void Quit1Click();
    void About1Click();
    void Briefguide1Click();
    void StatusExpired();

    void Run1Click();
    void Open1Click();
    void Save1Click();
    void SaveAs1Click();
    void Reset1Click();
    void Loadfromtemplate1Click();
    void Savewarpingtemplate1Click();
    void Savewarpingtemplateas1Click();

    void SourceMouseMove(int shift, int x, int y);
    void TargetMouseMove(int shift, int x, int y);
    void ImageMouseDown(int button, int shift, int x, int y);
    void ImageMouseUp(int button, int shift, int x, int y);
    void FormMouseMove();
    void LineColorSelectorMouseDown();
    void PointColorSelectorMouseDown();
    void ActivePtColorSelectorMouseDown();
    void ThickLineClick();
    void ShowNumbersClick();
    void ShowOrigLinesClick();
    void ClearPreviewClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ViewId SenderView() const;

    bool centred_ = false;
};

extern TMainWin* MainWin;

// The main window's file dialogs: pictures to open and save, warping templates to
// load and save.
extern const FileDialogRequest OpenPictureDialog1;
extern const FileDialogRequest SavePictureDialog1;
extern const FileDialogRequest OpenDialog1;
extern const FileDialogRequest SaveDialog1;

// Menu items that need an image. (Those that need pairs are the editor's PairCommands.)
extern CommandGroup ImageCommands;

// Asks the quit question; true when the answer is Yes.
bool FormCloseQuery();
