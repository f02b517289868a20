/*
 * Drives the quit, about, error and progress windows, the status line, the error text and the
 * start-up sequence through the real widgets. A modal window blocks its caller, so a test first
 * hands WhenModal the actions to carry out while the window is open and only then opens it; what
 * those actions saw is kept in locals and checked after the call returns. The status tests work on
 * two pieces of shared state, StatusLocked and the main window's Timer, which can get out of step
 * on purpose. Handler and start-up failures are caught as text through the standard error hook.
 */
#include <QLabel>
#include <QStatusBar>
#include <new>
#include <stdexcept>

#include "about.h"
#include "errbox.h"
#include "help.h"
#include "progress_meter.h"
#include "quit.h"
#include "shell_fixture.h"
#include "status_line.h"

namespace {

// Goes through the menu command and looks at what the user sees: the main window stays or closes.
// Which result the box returned is checked by the next test.
TEST_F(ShellTest, QuitQuestionDecidesTheClose) {
    EXPECT_EQ(QuitForm->windowTitle(), "Quit?");
    EXPECT_EQ(QuitForm->size(), QSize(327, 96));
    EXPECT_EQ(QuitForm->quit_->text(), "Are you sure you want to quit the Lintrope ?");
    EXPECT_TRUE(QuitForm->quit_->font().bold());
    EXPECT_TRUE(QuitForm->yes->isDefault());
    EXPECT_FALSE(QuitForm->yes->icon().isNull());
    EXPECT_FALSE(QuitForm->no->icon().isNull());

    struct Answer {
        const char* how;
        std::function<void()> act;
        bool closes;
    };
    // Enter is tried on both buttons because it must press the one with the focus, not always the
    // default one.
    const Answer answers[] = {
        {"Esc", [] { QTest::keyClick(QuitForm, Qt::Key_Escape); }, false},
        {"No", [] { QuitForm->no->click(); }, false},
        {"Alt+N", [] { QTest::keyClick(QuitForm, Qt::Key_N, Qt::AltModifier); }, false},
        {"N", [] { QTest::keyClick(QuitForm, Qt::Key_N); }, false},
        {"Enter on No",
         [] {
             QuitForm->no->setFocus();
             QTest::keyClick(QuitForm->no, Qt::Key_Return);
         },
         false},
        {"Y", [] { QTest::keyClick(QuitForm, Qt::Key_Y); }, true},
        {"close button", [] { QuitForm->reject(); }, false},
        {"Enter", [] { QTest::keyClick(QuitForm->yes, Qt::Key_Return); }, true},
    };
    for (const Answer& a : answers) {
        // A previous answer may have closed the main window, so it is shown again before each
        // question.
        MainWin->show();
        bool focusOnYes = false;
        WhenModal([&] {
            // The focus is read before the answer, while the box is still open. The case after
            // "Enter on No" shows that the focus is back on Yes although it was moved to No the
            // time before.
            focusOnYes = QuitForm->focusWidget() == QuitForm->yes;
            a.act();
        });
        // Returns once the box is answered, so the locals that the lambda holds by reference are
        // still alive when it runs.
        MainWin->Quit1->trigger();
        EXPECT_EQ(MainWin->isVisible(), !a.closes) << a.how;
        EXPECT_TRUE(focusOnYes) << a.how;
    }
}

// Esc and the close button both leave the program running, but exec tells them apart: Esc counts
// as No, closing the box as Cancel.
TEST_F(ShellTest, QuitQuestionModalResults) {
    struct Case {
        std::function<void()> act;
        int result;
    };
    const auto key = [](Qt::Key k, Qt::KeyboardModifiers m = {}) {
        // k and m are copied into the inner lambda, since it runs long after key has returned.
        return [k, m] {
            QTest::keyClick(QuitForm, k, m);
            // Alt+letter presses its button with a short animation.
            if (!QTest::qWaitFor([] { return !QuitForm->isVisible(); }, 500))
                QuitForm->reject();  // the key did not answer
        };
    };
    const Case cases[] = {{[] { QuitForm->yes->click(); }, ResultYes},
                          {[] { QuitForm->no->click(); }, ResultNo},
                          {key(Qt::Key_Escape), ResultNo},
                          {[] { QuitForm->reject(); }, ResultCancel},
                          // access keys, whatever the case
                          {key(Qt::Key_Y), ResultYes},
                          {key(Qt::Key_Y, Qt::ShiftModifier), ResultYes},
                          {key(Qt::Key_Y, Qt::AltModifier), ResultYes},
                          {key(Qt::Key_Y, Qt::AltModifier | Qt::ShiftModifier), ResultYes},
                          {key(Qt::Key_N), ResultNo},
                          {key(Qt::Key_N, Qt::ShiftModifier), ResultNo},
                          {key(Qt::Key_N, Qt::AltModifier), ResultNo},
                          {key(Qt::Key_N, Qt::AltModifier | Qt::ShiftModifier), ResultNo},
                          // not an access key: the box stays until it is closed
                          {[] {
                               // Both keys go to the same open box. Had either of them answered,
                               // exec would return ResultYes or ResultNo instead of the
                               // ResultCancel from reject.
                               QTest::keyClick(QuitForm, Qt::Key_Y, Qt::ControlModifier);
                               QTest::keyClick(QuitForm, Qt::Key_N, Qt::ControlModifier);
                               QuitForm->reject();
                           },
                           ResultCancel}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        WhenModal(cases[i].act);
        EXPECT_EQ(QuitForm->exec(), cases[i].result) << "case " << i;
    }
}

TEST_F(ShellTest, AboutBoxClosesOnClicksAndCharacterKeys) {
    EXPECT_EQ(AboutForm->windowTitle(), "About...");
    EXPECT_EQ(AboutForm->size(), QSize(332, 121));
    EXPECT_EQ(AboutForm->StaticText1->text(), "Lintrope");
    EXPECT_TRUE(AboutForm->StaticText1->font().bold());
    EXPECT_EQ(AboutForm->Label1->text(), "Version 0.1");
    EXPECT_EQ(AboutForm->Label2->text(), "Computer Graphics Semester Assignment");

    // The two clicks differ in what they hit: bare window at (5, 5), and a label lying on it,
    // which must not swallow the click.
    const std::function<void()> closers[] = {
        [] { QTest::keyClick(AboutForm, Qt::Key_A); },
        [] { QTest::keyClick(AboutForm, Qt::Key_Space); },
        [] { QTest::keyClick(AboutForm, Qt::Key_Return); },
        [] { QTest::keyClick(AboutForm, Qt::Key_Escape); },
        [] { QTest::mouseClick(AboutForm, Qt::LeftButton, {}, QPoint(5, 5)); },
        [] { QTest::mouseClick(AboutForm->Label2, Qt::LeftButton); },
    };
    for (const auto& close : closers) {
        bool stayedOpen = false;
        WhenModal([&] {
            // Keys that type nothing are ignored.
            QTest::keyClick(AboutForm, Qt::Key_Right);
            QTest::keyClick(AboutForm, Qt::Key_F5);
            // Noted before the closer runs, to prove that the arrow and F5 did not close the box
            // themselves.
            stayedOpen = AboutForm->isVisible();
            close();
        });
        MainWin->About1->trigger();
        EXPECT_TRUE(stayedOpen);
        EXPECT_FALSE(AboutForm->isVisible());
    }
}

TEST_F(ShellTest, ErrorBoxShowsTheTextUntilOk) {
    EXPECT_EQ(ErrForm->windowTitle(), "Error");
    EXPECT_TRUE(ErrForm->ErrText->font().bold());
    EXPECT_TRUE(ErrForm->Button1->font().bold());
    // A text put there beforehand shows at the end that the error box leaves the status line
    // alone.
    MainWin->StatusBar->showMessage("kept");
    QString shown;
    bool escKeptIt = false;
    // Esc comes first and must have no effect; Return on the button then ends the box and lets
    // ShowError go on.
    WhenModal([&] {
        shown = ErrForm->ErrText->text();
        QTest::keyClick(ErrForm, Qt::Key_Escape);
        escKeptIt = ErrForm->isVisible();
        QTest::keyClick(ErrForm->Button1, Qt::Key_Return);
    });
    ShowError("The parameter 'a' must be >0.");
    EXPECT_EQ(shown, "The parameter 'a' must be >0.");
    EXPECT_TRUE(escKeptIt) << "Esc does not close the error box";
    EXPECT_FALSE(ErrForm->isVisible());
    EXPECT_EQ(MainWin->StatusBar->currentMessage(), "kept");

    // The window's close button returns to the caller as OK does.
    WhenModal([] { ErrForm->close(); });
    // Getting past this call is itself the check that closing the window releases the caller.
    ShowError("A text far too long for the box, which shows one centred line cut at both edges");
    // Without word wrap the long text stays on one line instead of growing downwards.
    EXPECT_FALSE(ErrForm->ErrText->wordWrap());
}

TEST_F(ShellTest, ProgressWindowLayout) {
    EXPECT_EQ(ProgressMeter->windowTitle(), "Warping...");
    EXPECT_EQ(ProgressMeter->size(), QSize(297, 76));
    EXPECT_EQ(ProgressMeter->Message->geometry(), QRect(56, 16, 188, 13));
    EXPECT_EQ(ProgressMeter->Message->text(), "Please wait, warping in progress:");
    EXPECT_TRUE(ProgressMeter->Message->font().bold());
    EXPECT_EQ(ProgressMeter->ProgressBar->geometry(), QRect(16, 40, 265, 16));
    EXPECT_EQ(ProgressMeter->ProgressBar->maximum(), 100);
    // With no close button in the title bar, the window cannot be dismissed there during a warp.
    EXPECT_FALSE(ProgressMeter->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(ProgressMeter->isVisible());
}

class StatusLine : public ShellTest {
protected:
    QString Line() const { return MainWin->StatusBar->currentMessage(); }
};

// A positive second argument holds the message for that many milliseconds: StatusLocked is set,
// the timer runs and later messages are dropped, not queued. Zero or less shows the text with no
// hold.
TEST_F(StatusLine, HeldMessageDropsOthersAndStaysAfterItsHold) {
    ShowStatus("Done.", 1000);
    EXPECT_EQ(Line(), "Done.");
    EXPECT_TRUE(StatusLocked);
    EXPECT_TRUE(MainWin->Timer->isActive());
    EXPECT_EQ(MainWin->Timer->interval(), 1000);
    const int remaining = MainWin->Timer->remainingTime();

    ShowStatus("(12, 30)", 0);
    EXPECT_EQ(Line(), "Done.") << "dropped during the hold";
    // Lets some of the hold run off, so that a timer restarted by the dropped message would show
    // up as a remaining time back near 1000.
    QTest::qWait(20);
    ShowStatus("Image saved.", 1000);
    EXPECT_EQ(Line(), "Done.");
    EXPECT_LT(MainWin->Timer->remainingTime(), remaining) << "the hold is not lengthened";

    // Called directly in place of waiting out the second. It ends the lock and the timer but does
    // not touch the text.
    MainWin->StatusExpired();
    EXPECT_FALSE(StatusLocked);
    EXPECT_FALSE(MainWin->Timer->isActive());
    EXPECT_EQ(Line(), "Done.") << "the held text stays until the next message";

    ShowStatus("(1, 2)", 0);
    EXPECT_EQ(Line(), "(1, 2)");
    EXPECT_FALSE(MainWin->Timer->isActive());
    ShowStatus("x", -5);
    EXPECT_EQ(Line(), "x");
    EXPECT_FALSE(StatusLocked) << "a negative hold is no hold";
    ShowStatus("", 0);
    EXPECT_EQ(Line(), "");
}

// The lock and the timer are separate: clearing StatusLocked lets the next message through while
// the timer of the old hold runs on.
TEST_F(StatusLine, HoldEndedEarlyKeepsTheRunningTimer) {
    ShowStatus("Image open: a.bmp", 1000);
    QTest::qWait(30);
    const int remaining = MainWin->Timer->remainingTime();
    StatusLocked = false;  // as the warp does before its progress note
    ShowStatus("Warping in progress...", 0);
    EXPECT_EQ(Line(), "Warping in progress...");
    // Locks again for 1000 ms, but the running timer already has that interval and is left alone.
    // About 970 ms remain after the 30 ms wait, so this message is held only for what is left of
    // the first hold.
    ShowStatus("Done.", 1000);
    EXPECT_EQ(Line(), "Done.");
    EXPECT_TRUE(StatusLocked);
    EXPECT_LE(MainWin->Timer->remainingTime(), remaining) << "same interval: not restarted";

    StatusLocked = false;
    ShowStatus("Done.", 400);
    EXPECT_EQ(MainWin->Timer->interval(), 400) << "another interval restarts the timer";
    // The margin of 100 ms under the new interval allows for a slow machine.
    EXPECT_GT(MainWin->Timer->remainingTime(), 300);
}

TEST_F(StatusLine, TimerTickEndsTheHold) {
    ShowStatus("Done.", 30);
    EXPECT_TRUE(StatusLocked);
    // qWaitFor keeps the event loop running, without which the timer could not fire.
    EXPECT_TRUE(QTest::qWaitFor([] { return !StatusLocked; }, 2000));
    EXPECT_FALSE(MainWin->Timer->isActive()) << "one tick per hold";
}

// The last character is compared with the full stop, code 0x2E. Letters, digits and the slash
// (0x2F) come after it and get one added; the quote (0x22), closing bracket (0x29), hyphen (0x2D)
// and the full stop itself do not. An empty text stays empty.
TEST(ErrorBoxText, AppendsAFullStopAfterCharactersThatSortAfterIt) {
    const std::pair<QString, QString> cases[] = {
        {"Out of memory", "Out of memory."},
        {"Bad value.", "Bad value."},
        {"", ""},
        {"Why!", "Why!"},
        {"(x)", "(x)"},
        {"5", "5."},
        {"a/", "a/."},
        {"a-", "a-"},
        {"Cannot open \"x.bmp\"", "Cannot open \"x.bmp\""}};
    for (const auto& [message, shown] : cases)
        EXPECT_EQ(ErrorBoxText(message), shown) << message.toStdString();
}

// An object whose event handler fails, as a command handler can.
class Failing : public QObject {
public:
    bool event(QEvent* e) override {
        // Only the posted test event throws; the rest go to QObject as usual.
        if (e->type() == QEvent::User) throw std::runtime_error("Cannot open file x.bmp");
        return QObject::event(e);
    }
};

TEST_F(ShellTest, FailureInAHandlerIsShownAndTheProgramGoesOn) {
    QStringList shown;
    SetStandardErrorHook([&](const QString& text) { shown << text; });
    Failing failing;
    QCoreApplication::postEvent(&failing, new QEvent(QEvent::User));
    // Delivers the event at once, within this call, so an exception that got out of the
    // application's event handling would end the test here.
    QCoreApplication::sendPostedEvents(&failing);
    // The full stop is not in the thrown text: it is added because the text ends in a letter.
    EXPECT_EQ(shown, QStringList{"Cannot open file x.bmp."});
    EXPECT_TRUE(MainWin->isVisible());
}

// Uses no fixture, because StartLintrope itself has to create the windows and take them down.
// Running out of memory ends with code 1 and no message; another exception is reported and ends
// with code 0.
TEST(Startup, FailuresEndWithTheirExitCodes) {
    QStringList shown;
    SetStandardErrorHook([&](const QString& text) { shown << text; });
    StartupSteps noMemory;
    noMemory.allocate = [] { throw std::bad_alloc(); };
    noMemory.run = [] { return 0; };
    EXPECT_EQ(StartLintrope(noMemory), 1);
    EXPECT_TRUE(shown.isEmpty()) << "no message for missing start-up storage";

    StartupSteps broken;
    broken.allocate = [] { throw std::runtime_error("Resource not found"); };
    broken.run = [] { return 0; };
    EXPECT_EQ(StartLintrope(broken), 0);
    EXPECT_EQ(shown, QStringList{"Resource not found."});

    StartupSteps normal;
    bool mainShown = false;
    // The windows exist only while run is executing, so they are looked at in here and the finding
    // is carried out in mainShown. The allocate step keeps its default.
    normal.run = [&] {
        mainShown = MainWin->isVisible() && QuitForm && ErrForm && AboutForm && ProgressMeter &&
                    HelpWin && !HelpWin->isVisible();
        return 0;
    };
    EXPECT_EQ(StartLintrope(normal), 0);
    EXPECT_TRUE(mainShown);
    EXPECT_EQ(MainWin, nullptr) << "the windows are gone after the loop";
    // The hook refers to the local list shown, so it has to go before the list does.
    SetStandardErrorHook({});
}

}  // namespace
