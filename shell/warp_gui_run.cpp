#include "warp_gui_run.h"

#include <QElapsedTimer>
#include <QProgressBar>
#include <QWindow>

#include "editor_model.h"
#include "image_document.h"
#include "line_rendering.h"
#include "picture_warp.h"
#include "progress_meter.h"
#include "screen_place.h"
#include "status_line.h"
#include "warp_command.h"
#include "warp_gui.h"

WarpParams WarpParameters;

namespace {

// Drops every mouse, key and wheel event that reaches the program while it is alive,
// except those of a modal box (the quit question, when the window was closed meanwhile).
class InputDrop : public QObject {
public:
    InputDrop() { qApp->installEventFilter(this); }
    ~InputDrop() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (QApplication::activeModalWidget()) return false;
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseMove:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::Shortcut:
            case QEvent::Wheel:
                return true;
            default:
                return false;
        }
    }
};

// The progress window on the screen, with its label and empty bar painted, before the
// warp takes the thread.
void ShowProgress(int maximum) {
    QProgressBar* bar = ProgressMeter->ProgressBar;
    bar->setMaximum(maximum);
    bar->setValue(0);
    ProgressMeter->show();
    QElapsedTimer waited;
    waited.start();
    // The warp holds the event loop: the window must be shown, and placed, before it.
    while ((!ProgressMeter->windowHandle()->isExposed() || !PlacedOnScreen(ProgressMeter)) &&
           waited.elapsed() < 1500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ProgressMeter->Message->repaint();
    bar->repaint();
}

// While a run lasts the window takes no input: what the user types or clicks meanwhile
// is thrown away when the run has ended, not kept as a command for later.
struct NoInputDuringRun {
    InputDrop drop;
    ~NoInputDuringRun() { QCoreApplication::processEvents(); }
};

// The progress window is closed on every way out of the warp.
struct ProgressShown {
    explicit ProgressShown(int maximum) { ShowProgress(maximum); }
    ~ProgressShown() { ProgressMeter->close(); }
};

}  // namespace

void Run1Click() {
    const ParamCheck check = ParseWarpParams(
        MainWin->param_a->text().toStdString(), MainWin->param_b->text().toStdString(),
        MainWin->param_p->text().toStdString(), WarpParameters);
    if (check.status != ParamStatus::Ok) {
        ShowError(QString::fromStdString(ParamMessage(check)));
        return;
    }
    const PairScan scan = ScanPairs(PairTable, EditorModel.PairCount);
    if (!scan.anyUsable) {
        ShowError(MsgAllSingular);
        return;
    }
    NoInputDuringRun noInput;
    StatusLocked = false;
    ShowStatus(MsgWarping, 0);
    const WorkArea area = DocumentState.WorkArea;
    {
        ProgressShown progress(area.height - 1);
        QProgressBar* bar = ProgressMeter->ProgressBar;
        // The bar repaints itself whenever the row moves it visibly.
        WarpPicture(DocumentState.SourcePicture, DocumentState.TargetPicture, PairTable,
                    EditorModel.PairCount, area, WarpParameters, MainWin->FixBorders->isChecked(),
                    [bar](int row) { bar->setValue(row); });
    }
    RedrawTarget();
    ShowStatus(scan.anySingular ? MsgDoneSingular : MsgDone, 1000);
}
