#include "warp_gui.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>

#include "about.h"
#include "editor_model.h"
#include "help.h"
#include "image_view.h"
#include "line_rendering.h"
#include "mouse_editing.h"
#include "quit.h"
#include "screen_place.h"
#include "status_line.h"
#include "warp_gui_file.h"
#include "warp_gui_run.h"
#include "warp_gui_template.h"

TMainWin* MainWin = nullptr;
CommandGroup ImageCommands;

namespace {
const QStringList PictureFilters = {"All (*.bmp *.ico *.emf *.wmf)", "Bitmaps (*.bmp)",
                                    "Icons (*.ico)", "Enhanced Metafiles (*.emf)",
                                    "Metafiles (*.wmf)"};
// Open also reads photographs, by content; Save writes bitmaps only, so it keeps the list
// above.
const QStringList OpenFilters = {
    "All (*.bmp *.ico *.emf *.wmf *.png *.jpg *.jpeg *.tif *.tiff *.webp *.gif)",
    PictureFilters[1],
    PictureFilters[2],
    PictureFilters[3],
    PictureFilters[4],
    "PNG (*.png)",
    "JPEG (*.jpg *.jpeg)",
    "TIFF (*.tif *.tiff)",
    "WebP (*.webp)",
    "GIF (*.gif)"};
const QStringList TemplateFilters = {"Warping Template (*.WTP)"};
}  // namespace

// The bitmap entry is preselected. Results are written as bitmaps whatever the name,
// so a name typed without an extension gets ".bmp".
const FileDialogRequest OpenPictureDialog1{false, OpenFilters, 1, "", true};
const FileDialogRequest SavePictureDialog1{true, PictureFilters, 1, "bmp", true};
const FileDialogRequest OpenDialog1{false, TemplateFilters, 0, "WTP"};
const FileDialogRequest SaveDialog1{true, TemplateFilters, 0, "WTP"};

TMainWin::TMainWin(QWidget* parent) : QMainWindow(parent) {
    setupUi(this);
    Timer = new QTimer(this);
    Timer->setObjectName("Timer");

    PairCommands = CommandGroup();
    for (QAction* a : {Run1, Reset1, Savewarpingtemplate1, Savewarpingtemplateas1})
        PairCommands.Add(a);
    for (QWidget* w : {static_cast<QWidget*>(Run), static_cast<QWidget*>(Reset)})
        PairCommands.Add(w);
    PairCommands.SetEnabled(false);
    ImageCommands = CommandGroup();
    for (QAction* a : {Save1, SaveAs1, Loadfromtemplate1}) ImageCommands.Add(a);
    ImageCommands.SetEnabled(false);

    connect(Quit1, &QAction::triggered, this, &TMainWin::Quit1Click);
    connect(About1, &QAction::triggered, this, &TMainWin::About1Click);
    connect(Briefguide1, &QAction::triggered, this, &TMainWin::Briefguide1Click);
    connect(Timer, &QTimer::timeout, this, &TMainWin::StatusExpired);

    connect(Run1, &QAction::triggered, this, &TMainWin::Run1Click);
    connect(Run, &QPushButton::clicked, this, &TMainWin::Run1Click);
    connect(Open1, &QAction::triggered, this, &TMainWin::Open1Click);
    connect(Open, &QPushButton::clicked, this, &TMainWin::Open1Click);
    connect(Save1, &QAction::triggered, this, &TMainWin::Save1Click);
    connect(SaveAs1, &QAction::triggered, this, &TMainWin::SaveAs1Click);
    connect(Reset1, &QAction::triggered, this, &TMainWin::Reset1Click);
    connect(Reset, &QPushButton::clicked, this, &TMainWin::Reset1Click);
    connect(Loadfromtemplate1, &QAction::triggered, this, &TMainWin::Loadfromtemplate1Click);
    connect(Savewarpingtemplate1, &QAction::triggered, this, &TMainWin::Savewarpingtemplate1Click);
    connect(Savewarpingtemplateas1, &QAction::triggered, this,
            &TMainWin::Savewarpingtemplateas1Click);

    connect(Source, &ImageView::MouseMove, this, &TMainWin::SourceMouseMove);
    connect(Target, &ImageView::MouseMove, this, &TMainWin::TargetMouseMove);
    for (ImageView* view : {Source, Target}) {
        connect(view, &ImageView::MouseDown, this, &TMainWin::ImageMouseDown);
        connect(view, &ImageView::MouseUp, this, &TMainWin::ImageMouseUp);
    }
    connect(LineColorSelector, &ShapeWidget::MouseDown, this,
            &TMainWin::LineColorSelectorMouseDown);
    connect(PointColorSelector, &ShapeWidget::MouseDown, this,
            &TMainWin::PointColorSelectorMouseDown);
    connect(ActivePtColorSelector, &ShapeWidget::MouseDown, this,
            &TMainWin::ActivePtColorSelectorMouseDown);
    connect(ThickLine, &QCheckBox::clicked, this, &TMainWin::ThickLineClick);
    connect(ShowNumbers, &QCheckBox::clicked, this, &TMainWin::ShowNumbersClick);
    connect(ShowOrigLines, &QCheckBox::clicked, this, &TMainWin::ShowOrigLinesClick);
    connect(ClearPreview, &QCheckBox::clicked, this, &TMainWin::ClearPreviewClick);
    // Moves over the window's own background clear the status line.
    setMouseTracking(true);
    ClientArea->setMouseTracking(true);

    // The separators carry the names the menu gives them.
    File1->actions().at(3)->setObjectName("N2");
    Warp1->actions().at(2)->setObjectName("N1");

    // Key preview, and Ctrl+A as Save As even in the parameter boxes: both need the
    // keys before the focused control has them.
    qApp->installEventFilter(this);

    // Labels size themselves to their text, as the form's labels do: the font here may
    // be a little wider than the one the form was laid out with.
    for (QLabel* label : ClientArea->findChildren<QLabel*>())
        if (label->sizeHint().width() > label->width())
            label->resize(label->sizeHint().width(), label->height());

    // The client area has a fixed size; the window cannot be resized.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    FormCreate();
}

void TMainWin::FormCreate() {
    // Asking for the canvases gives both views a white bitmap of their own size, so
    // they show white and can be drawn on from the start.
    Source->DrawingCanvas().MoveTo(0, 0);
    Target->DrawingCanvas().MoveTo(0, 0);
}

void TMainWin::Quit1Click() {
    close();
}

void TMainWin::About1Click() {
    AboutForm->exec();
}

void TMainWin::Briefguide1Click() {
    HelpWin->show();
    HelpWin->raise();
    HelpWin->activateWindow();
}

void TMainWin::StatusExpired() {
    ::StatusExpired();
}

void TMainWin::Run1Click() {
    ::Run1Click();
}

void TMainWin::Open1Click() {
    ::Open1Click();
}

void TMainWin::Save1Click() {
    ::Save1Click();
}

void TMainWin::SaveAs1Click() {
    ::SaveAs1Click();
}

void TMainWin::Reset1Click() {
    ::Reset1Click();
}

void TMainWin::Loadfromtemplate1Click() {
    ::Loadfromtemplate1Click();
}

void TMainWin::Savewarpingtemplate1Click() {
    ::Savewarpingtemplate1Click();
}

void TMainWin::Savewarpingtemplateas1Click() {
    ::Savewarpingtemplateas1Click();
}

void TMainWin::SourceMouseMove(int shift, int x, int y) {
    ::SourceMouseMove(shift, x, y);
}

void TMainWin::TargetMouseMove(int shift, int x, int y) {
    ::TargetMouseMove(shift, x, y);
}

ViewId TMainWin::SenderView() const {
    return sender() == Target ? ViewId::Target : ViewId::Source;
}

void TMainWin::ImageMouseDown(int button, int shift, int x, int y) {
    ::ImageMouseDown(SenderView(), button, shift, x, y);
}

void TMainWin::ImageMouseUp(int button, int shift, int x, int y) {
    ::ImageMouseUp(SenderView(), button, shift, x, y);
}

void TMainWin::FormMouseMove() {
    ::FormMouseMove();
}

void TMainWin::LineColorSelectorMouseDown() {
    ::LineColorSelectorMouseDown();
}

void TMainWin::PointColorSelectorMouseDown() {
    ::PointColorSelectorMouseDown();
}

void TMainWin::ActivePtColorSelectorMouseDown() {
    ::ActivePtColorSelectorMouseDown();
}

void TMainWin::ThickLineClick() {
    ::ThickLineClick();
}

void TMainWin::ShowNumbersClick() {
    ::ShowNumbersClick(ShowNumbers->isChecked());
}

void TMainWin::ShowOrigLinesClick() {
    ::ShowOrigLinesClick(ShowOrigLines->isChecked());
}

void TMainWin::ClearPreviewClick() {
    ::ClearPreviewClick();
}

void TMainWin::closeEvent(QCloseEvent* event) {
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    // The guide may still be open: closing the main window ends the program.
    QCoreApplication::quit();
}

void TMainWin::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (centred_) return;
    centred_ = true;
    CentreOnScreen(this);
    param_a->setFocus();
}

bool TMainWin::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseMove && (watched == ClientArea || watched == this)) {
        // Only the window's own background: not a move that a control passed on.
        const auto* move = static_cast<QMouseEvent*>(event);
        auto* widget = static_cast<QWidget*>(watched);
        if (!widget->childAt(move->position().toPoint())) FormMouseMove();
        return QMainWindow::eventFilter(watched, event);
    }
    // Only the delivery to the focused control counts: a key it ignores travels on to
    // its parents and must not be previewed again.
    if (watched != QApplication::focusWidget() || static_cast<QWidget*>(watched)->window() != this)
        return QMainWindow::eventFilter(watched, event);
    if (event->type() == QEvent::ShortcutOverride) {
        // Ctrl+A is Save As: the parameter boxes must not take it as "select all".
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_A) &&
            SaveAs1->isEnabled())
            return true;  // not overridden: the menu's shortcut runs
    } else if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        int code = key->key();
        FormKeyDown(code, ShiftStateOf(key->modifiers(), QApplication::mouseButtons()));
        if (code == 0) return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainWin::FormKeyDown(int& key, int shift) {
    ::FormKeyDown(key, shift);
}

bool FormCloseQuery() {
    return QuitForm->exec() == ResultYes;
}
