/*
 * Drives the main window with mouse, key and menu actions and checks what comes out in the
 * editor's shared state and on the status line. SetUp writes a white 300 by 200 picture straight
 * into DocumentState, in place of opening a file, and redraws the views. The tests then send input
 * to the widgets and read the outcome from EditorModel, PairTable and the status bar.
 */
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QStatusBar>

#include "document_state.h"
#include "editor_model.h"
#include "image_view.h"
#include "line_rendering.h"
#include "mouse_editing.h"
#include "shell_fixture.h"
#include "status_line.h"

namespace {

// The main window hands the views' events, its background's moves and the Delete key to
// the editor.
class EditingWindow : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        QImage picture(300, 200, QImage::Format_RGB32);
        picture.fill(Qt::white);
        DocumentState.SourcePicture = picture;
        DocumentState.TargetPicture = picture;
        DocumentState.WorkArea = {300, 200};
        DocumentState.ImageLoaded = true;
        RedrawViews();
    }
    QString Line() const { return MainWin->StatusBar->currentMessage(); }
};

TEST_F(EditingWindow, DrawingOnTheSourceViewMakesAPair) {
    QTest::mousePress(MainWin->Source, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(MainWin->Source, QPoint(50, 60));
    QTest::mouseRelease(MainWin->Source, Qt::LeftButton, {}, QPoint(50, 60));
    ASSERT_EQ(EditorModel.PairCount, 1);
    EXPECT_EQ(PairTable[0].target.q, (Vector2D{50, 60}));
    EXPECT_TRUE(MainWin->Run->isEnabled());
    EXPECT_TRUE(MainWin->Savewarpingtemplateas1->isEnabled());
}

TEST_F(EditingWindow, DeleteRemovesTheHoveredPairBeforeTheFocusedBoxSeesIt) {
    for (int i = 0; i < 2; ++i) {
        // Pair 0 lies at y = 10 and pair 1 at y = 10 + 50 * 1 = 60, so a point on one is 50 pixels
        // from the other.
        PairTable[i] = {
            FeatureLine(i, ViewId::Source, {10, 10.0 + 50 * i}, {90, 10.0 + 50 * i}, 0, PenSolid),
            FeatureLine(i, ViewId::Target, {10, 10.0 + 50 * i}, {90, 10.0 + 50 * i}, 0, PenSolid)};
    }
    EditorModel.PairCount = 2;
    // The pairs were written straight into the table, so their commands are switched on by hand.
    PairCommands.SetEnabled(true);
    TargetMouseMove(0, 90, 60);  // hover pair 1's end point
    ASSERT_EQ(DragState.HoverPair, 1);

    MainWin->param_b->setFocus();
    MainWin->param_b->setText("1,5");
    // With the cursor before the "1", a Delete that reaches the box must change its text; that is
    // how the test tells who took the key.
    MainWin->param_b->setCursorPosition(0);
    QTest::keyClick(MainWin->param_b, Qt::Key_Delete);
    EXPECT_EQ(EditorModel.PairCount, 1);
    EXPECT_EQ(MainWin->param_b->text(), "1,5") << "the key was the window's";
    QTest::keyClick(MainWin->param_b, Qt::Key_Delete);
    EXPECT_EQ(EditorModel.PairCount, 1) << "nothing hovered any more";
    EXPECT_EQ(MainWin->param_b->text(), ",5");
}

TEST_F(EditingWindow, MovesOverTheBackgroundClearTheStatusLine) {
    ShowStatus("Source: X=1, Y=2", 0);
    QMouseEvent move(QEvent::MouseMove, QPointF(4, 4), QPointF(4, 4), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(MainWin->ClientArea, &move);
    EXPECT_EQ(Line(), "");
}

TEST_F(EditingWindow, MenusCannotWipeTheStatusLine) {
    ShowStatus("Image open: a.bmp", 1000);
    MainWin->File1->popup(MainWin->mapToGlobal(QPoint(0, 0)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(MainWin->File1));
    for (QAction* item : {MainWin->Open1, MainWin->Quit1}) {
        // Making an item active sends its status tip to the window, and Qt's default handling of
        // an empty tip would blank the message.
        MainWin->File1->setActiveAction(item);
        QApplication::processEvents();
    }
    EXPECT_EQ(Line(), "Image open: a.bmp");
    MainWin->File1->close();
    // Ends the hold at once, without waiting for the timer.
    StatusExpired();
    EXPECT_EQ(Line(), "Image open: a.bmp") << "the text stays after its hold";
}

}  // namespace
