/*
 * Builds the program's windows, runs the event loop and tears the windows down again. RunLintrope
 * sets up the application object and passes the pair table's allocation to StartLintrope, which
 * calls CreateWindows and ends each path with DestroyWindows. Both work on the global window
 * pointers, which the error box callback also reads.
 */
#include "startup.h"

#include <new>

#include "about.h"
#include "app_errors.h"
#include "common_font.h"
#include "document_state.h"
#include "editor_model.h"
#include "errbox.h"
#include "help.h"
#include "lintrope_version.h"
#include "progress_meter.h"
#include "quit.h"
#include "status_line.h"
#include "warp_gui.h"

void CreateWindows() {
    // A hold left over from earlier windows would block new messages, because its timer went with
    // them.
    StatusLocked = false;
    MainWin = new TMainWin;
    QuitForm = new TQuitForm(MainWin);
    ErrForm = new TErrForm(MainWin);
    AboutForm = new TAboutForm(MainWin);
    ProgressMeter = new TProgressMeter(MainWin);
    HelpWin = new THelpWin;

    // The lower layers report and draw through the window's controls.
    BindStatusLine(MainWin->StatusBar, MainWin->Timer);
    SetErrorBox([](const QString& text) {
        ErrForm->ErrText->setText(text);
        ErrForm->exec();
    });
    BindEditorControls({MainWin->Source, MainWin->Target, MainWin->LineColorSelector,
                        MainWin->PointColorSelector, MainWin->ActivePtColorSelector,
                        MainWin->CycleColor, MainWin->MoveTgtWithSrc, MainWin->ClearPreview,
                        MainWin});
}

void DestroyWindows() {
    BindEditorControls({});
    BindStatusLine(nullptr, nullptr);
    SetErrorBox({});
    // The guide has no parent, so deleting MainWin would leave it behind.
    delete HelpWin;
    delete MainWin;  // owns the dialogs
    HelpWin = nullptr;
    MainWin = nullptr;
    QuitForm = nullptr;
    ErrForm = nullptr;
    AboutForm = nullptr;
    ProgressMeter = nullptr;
}

int StartLintrope(const StartupSteps& steps) {
    try {
        CreateWindows();
        try {
            // Only std::bad_alloc from this step gives exit code 1; one thrown by CreateWindows
            // reaches the outer handler and gives 0.
            if (steps.allocate) steps.allocate();
        } catch (const std::bad_alloc&) {
            DestroyWindows();
            return 1;
        }
        MainWin->show();
        const int code = steps.run ? steps.run() : QApplication::exec();
        DestroyWindows();
        return code;
    } catch (...) {
        ShowStandardError(CurrentExceptionText());
        // May follow a partial CreateWindows; deleting a null pointer does nothing.
        DestroyWindows();
        return 0;
    }
}

int RunLintrope(int argc, char** argv) {
    Application app(argc, argv);
    QApplication::setApplicationName("Lintrope");
    QApplication::setApplicationVersion(LintropeVersion);
    QApplication::setFont(CommonFont());
    return StartLintrope({AllocatePairTable, {}});
}
