/*
 * Checks the main window as it stands right after creation, then how its commands, shortcuts, Tab
 * order and focus behave. The controls are compared one by one with a table of names, places,
 * captions and states, and the menu items with a second table. Widgets and actions are looked up
 * by object name, so those names are part of what is checked. The behaviour tests switch the two
 * command groups, PairCommands and ImageCommands, by hand, because both start disabled, and count
 * signals or read the focused widget to see where a key went.
 */
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>

#include "help.h"
#include "image_view.h"
#include "shape_widget.h"
#include "shell_fixture.h"
#include "status_line.h"

namespace {

// One row of the control table. The geometry is relative to the control's parent, so the boxes and
// labels inside GroupBox1 are measured from the corner of that group.
struct ControlCase {
    const char* name;
    QRect geometry;
    QString text;  // caption, text or title; empty when the control has none
    bool enabled;
};

// GoogleTest finds this overload by the argument's type and prints the control's name in a
// failure, where it would otherwise dump the bytes of the struct.
void PrintTo(const ControlCase& c, std::ostream* os) {
    *os << c.name;
}

QString TextOf(QWidget* w) {
    // QAbstractButton covers both the push buttons and the check boxes. A widget of none of these
    // four kinds, such as a view or a colour selector, falls through to the empty string that its
    // table row expects.
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
    return {};
}

// Each table row becomes a test of its own with a fresh ShellTest set-up, so one misplaced control
// does not hide the others.
class Controls : public ShellTest, public testing::WithParamInterface<ControlCase> {};

TEST_P(Controls, StandWhereTheFormPutsThem) {
    const ControlCase& c = GetParam();
    // findChild searches the whole tree below the window, so controls nested in the client area or
    // the group box are found too. The assertion must stay before the first use of w.
    QWidget* w = MainWin->findChild<QWidget*>(c.name);
    ASSERT_NE(w, nullptr) << c.name;
    if (qobject_cast<QLabel*>(w)) {
        // Labels grow to their text when the font is wider than the form's.
        EXPECT_EQ(w->pos(), c.geometry.topLeft()) << c.name;
        EXPECT_EQ(w->height(), c.geometry.height()) << c.name;
        EXPECT_GE(w->width(), c.geometry.width()) << c.name;
        EXPECT_GE(w->width(), w->sizeHint().width()) << c.name << ": the text is not cut";
    } else {
        EXPECT_EQ(w->geometry(), c.geometry) << c.name;
    }
    EXPECT_EQ(TextOf(w), c.text) << c.name;
    EXPECT_EQ(w->isEnabled(), c.enabled) << c.name;
    // Applies to the check boxes alone: none of them may be ticked at the start.
    if (auto* box = qobject_cast<QCheckBox*>(w)) {
        EXPECT_FALSE(box->isChecked()) << c.name;
    }
}

// The function at the end makes the control's name the suffix of the test's name. GoogleTest wants
// these suffixes unique and made of letters, digits and underscores, so a new row needs such a
// name.
INSTANTIATE_TEST_SUITE_P(
    MainWindow, Controls,
    testing::Values(
        ControlCase{"Shape1", {8, 0, 465, 537}, "", true},
        ControlCase{"Shape2", {472, 0, 465, 537}, "", true},
        ControlCase{"Source", {16, 8, 450, 520}, "", true},
        ControlCase{"Target", {480, 8, 450, 520}, "", true},
        ControlCase{"Label1", {216, 536, 34, 13}, "Source", true},
        ControlCase{"Label2", {696, 536, 31, 13}, "Target", true},
        ControlCase{"PointColorSelector", {432, 560, 17, 17}, "", true},
        ControlCase{"Label6", {456, 560, 50, 13}, "Point color", true},
        ControlCase{"ActivePtColorSelector", {520, 560, 17, 17}, "", true},
        ControlCase{"Label7", {552, 560, 82, 13}, "Active point color", true},
        ControlCase{"LineColorSelector", {344, 560, 17, 17}, "", true},
        ControlCase{"Label8", {368, 560, 47, 13}, "Line Color", true},
        ControlCase{"GroupBox1", {16, 560, 305, 57}, "Warping paramters", true},
        ControlCase{"Label3", {16, 24, 15, 13}, "a =", true},
        ControlCase{"Label4", {112, 24, 15, 13}, "b =", true},
        ControlCase{"Label5", {208, 24, 15, 13}, "p =", true},
        ControlCase{"param_a", {40, 24, 57, 21}, "0.001", true},
        ControlCase{"param_b", {136, 24, 57, 21}, "2", true},
        ControlCase{"param_p", {232, 24, 57, 21}, "0.5", true},
        ControlCase{"Run", {448, 592, 81, 25}, "Run", false},
        ControlCase{"Reset", {552, 592, 73, 25}, "Reset", false},
        ControlCase{"ShowOrigLines",
                    {656, 560, 241, 17},
                    "Show original line positions in target window",
                    true},
        ControlCase{"Open", {352, 592, 73, 25}, "Open", true},
        ControlCase{"ShowNumbers", {656, 592, 121, 17}, "Show line numbers", true},
        ControlCase{"MoveTgtWithSrc", {656, 608, 145, 17}, "Move target with source", true},
        ControlCase{"CycleColor", {656, 576, 145, 17}, "Cycle (added) lines' color", true},
        ControlCase{"ThickLine", {824, 576, 81, 17}, "Thick lines", true},
        ControlCase{"ClearPreview", {824, 592, 97, 17}, "Clear preview", true},
        ControlCase{"FixBorders", {824, 608, 113, 17}, "Fix image borders", true}),
    [](const testing::TestParamInfo<ControlCase>& i) { return std::string(i.param.name); });

TEST_F(ShellTest, WindowClientAreaAndLooks) {
    EXPECT_EQ(MainWin->windowTitle(), "Lintrope");
    EXPECT_EQ(MainWin->ClientArea->size(), QSize(945, 632));
    EXPECT_EQ(MainWin->StatusBar->height(), 19);
    EXPECT_EQ(MainWin->StatusBar->currentMessage(), "");
    // With equal minimum and maximum sizes the user cannot resize the window.
    EXPECT_EQ(MainWin->minimumSize(), MainWin->maximumSize()) << "a fixed-size window";
    EXPECT_TRUE(MainWin->Run->font().bold());
    EXPECT_FALSE(MainWin->Reset->font().bold());
    EXPECT_TRUE(MainWin->Label1->autoFillBackground()) << "covers the frame's bottom line";
    EXPECT_EQ(MainWin->PointColorSelector->BrushColor(), 0x0000FF00u);
    EXPECT_EQ(MainWin->ActivePtColorSelector->BrushColor(), 0x000000FFu);
    EXPECT_EQ(MainWin->LineColorSelector->BrushColor(), 0x00000000u);
    EXPECT_FALSE(MainWin->LineColorSelector->BrushClear());
    EXPECT_TRUE(MainWin->Shape1->BrushClear());
    // Both views are white bitmaps of the size the work area is bounded by, from the start.
    for (ImageView* view : {MainWin->Source, MainWin->Target}) {
        ASSERT_TRUE(view->HasPicture());
        EXPECT_EQ(view->Picture().size(), QSize(ViewSize.width, ViewSize.height));
        // The two pixels are opposite corners: (449, 519) is the last one of a 450 by 520 view.
        EXPECT_EQ(view->Picture().pixel(0, 0), qRgb(255, 255, 255));
        EXPECT_EQ(view->Picture().pixel(449, 519), qRgb(255, 255, 255));
        EXPECT_EQ(view->cursor().shape(), Qt::CrossCursor);
    }
    // Grabs the client area with its child widgets painted in, so these checks see what the user
    // sees and not just the stored properties.
    const QImage shot = MainWin->ClientArea->grab().toImage();
    // The source view stands at (16, 8), so this is its picture's pixel (200, 300).
    EXPECT_EQ(shot.pixel(16 + 200, 8 + 300), qRgb(255, 255, 255)) << "the view shows white";
    // Shape1 starts at x = 8 and the view at x = 16, so this column belongs to the frame and is
    // not covered by the picture.
    EXPECT_EQ(shot.pixel(8, 100), qRgb(0, 0, 0)) << "the frame's left edge";
}

struct MenuCase {
    const char* name;
    QString text;
    QKeySequence shortcut;
    bool enabled;
};

TEST_F(ShellTest, MenuItemsShortcutsAndStates) {
    const MenuCase items[] = {
        {"Open1", "&Open...", QKeySequence("Ctrl+O"), true},
        {"Save1", "&Save", QKeySequence("Ctrl+S"), false},
        {"SaveAs1", "Save &As...", QKeySequence("Ctrl+A"), false},
        {"Quit1", "&Quit", QKeySequence(), true},
        {"Run1", "&Run", QKeySequence("F9"), false},
        {"Reset1", "R&eset", QKeySequence(), false},
        {"Loadfromtemplate1", "&Load from template...", QKeySequence(), false},
        {"Savewarpingtemplate1", "&Save warping template", QKeySequence(), false},
        {"Savewarpingtemplateas1", "Save warping template &as...", QKeySequence(), false},
        {"Briefguide1", "&Brief guide", QKeySequence("F1"), true},
        {"About1", "About...", QKeySequence(), true},
    };
    // The name is streamed into each check because all the items share one test, and a failure
    // would not otherwise say which item it means.
    for (const MenuCase& m : items) {
        auto* action = MainWin->findChild<QAction*>(m.name);
        ASSERT_NE(action, nullptr) << m.name;
        EXPECT_EQ(action->text(), m.text) << m.name;
        EXPECT_EQ(action->shortcut(), m.shortcut) << m.name;
        EXPECT_EQ(action->isEnabled(), m.enabled) << m.name;
    }
    // The lists are compared as a whole, so a moved, added or lost item fails as well as a renamed
    // one. Separators are written as "-" to pin down their places.
    QStringList menus;
    for (QAction* a : MainWin->MainMenu->actions()) menus << a->text();
    EXPECT_EQ(menus, (QStringList{"&File", "&Warping", "&Help"}));
    QStringList file;
    for (QAction* a : MainWin->File1->actions()) file << (a->isSeparator() ? "-" : a->objectName());
    EXPECT_EQ(file, (QStringList{"Open1", "Save1", "SaveAs1", "-", "Quit1"}));
    QStringList warp;
    for (QAction* a : MainWin->Warp1->actions()) warp << (a->isSeparator() ? "-" : a->objectName());
    EXPECT_EQ(warp, (QStringList{"Run1", "Reset1", "-", "Loadfromtemplate1", "Savewarpingtemplate1",
                                 "Savewarpingtemplateas1"}));
}

TEST_F(ShellTest, CommandGroupsSwitchTogether) {
    // One call must reach the menu items and the buttons alike, so that Run1 and the Run button
    // cannot disagree.
    PairCommands.SetEnabled(true);
    for (QAction* a : {MainWin->Run1, MainWin->Reset1, MainWin->Savewarpingtemplate1,
                       MainWin->Savewarpingtemplateas1})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_TRUE(MainWin->Run->isEnabled());
    EXPECT_TRUE(MainWin->Reset->isEnabled());
    EXPECT_FALSE(MainWin->Save1->isEnabled()) << "the other group is left alone";
    ImageCommands.SetEnabled(true);
    for (QAction* a : {MainWin->Save1, MainWin->SaveAs1, MainWin->Loadfromtemplate1})
        EXPECT_TRUE(a->isEnabled());
    // Switching one group off must leave the other on, hence the check of SaveAs1 at the end.
    PairCommands.SetEnabled(false);
    EXPECT_FALSE(MainWin->Run->isEnabled());
    EXPECT_FALSE(MainWin->Savewarpingtemplateas1->isEnabled());
    EXPECT_TRUE(MainWin->SaveAs1->isEnabled());
}

TEST_F(ShellTest, TabGoesThroughTheControlsInOrder) {
    // Run and Reset start disabled and Tab passes over disabled widgets, so without this both
    // would be absent from the list.
    PairCommands.SetEnabled(true);
    // Qt gives keyboard focus to a widget of the active window; without activation focusWidget
    // could be null and the next lines would use it.
    MainWin->activateWindow();
    MainWin->param_a->setFocus();
    QStringList seen{QApplication::focusWidget()->objectName()};
    // There are 13 stops, so the 13th Tab must come back to param_a; with the starting entry the
    // list holds 14 names.
    for (int i = 0; i < 13; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        seen << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(seen, (QStringList{"param_a", "param_b", "param_p", "Open", "Run", "Reset",
                                 "ShowOrigLines", "CycleColor", "ShowNumbers", "MoveTgtWithSrc",
                                 "ThickLine", "ClearPreview", "FixBorders", "param_a"}));

    // Disabled controls are skipped.
    PairCommands.SetEnabled(false);
    MainWin->param_p->setFocus();
    // The first Tab goes from param_p to Open, and the second passes over Run and Reset to
    // ShowOrigLines.
    QTest::keyClick(MainWin->param_p, Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), MainWin->ShowOrigLines);
}

TEST_F(ShellTest, FocusStartsInTheFirstParameter) {
    EXPECT_EQ(QApplication::focusWidget(), MainWin->param_a);
}

TEST_F(ShellTest, ShortcutsActOnlyWhileTheirItemIsEnabled) {
    // The spies count triggered, which a disabled action does not emit for its shortcut. They
    // watch from before the first key, so the counts at the end cover both halves of the test.
    QSignalSpy run(MainWin->Run1, &QAction::triggered);
    QSignalSpy save(MainWin->Save1, &QAction::triggered);
    QSignalSpy saveAs(MainWin->SaveAs1, &QAction::triggered);
    QSignalSpy open(MainWin->Open1, &QAction::triggered);
    MainWin->param_a->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), MainWin->param_a);
    QTest::keyClick(MainWin->param_a, Qt::Key_F9);
    QTest::keyClick(MainWin->param_a, Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(MainWin->param_a, Qt::Key_A, Qt::ControlModifier);
    // Counts cannot be negative, so a sum of zero means that none of the three fired.
    EXPECT_EQ(run.count() + save.count() + saveAs.count(), 0);
    EXPECT_EQ(MainWin->param_a->selectedText(), "0.001") << "Ctrl+A selects while Save As is off";

    // Run refuses (no pairs) and Save writes the result where the image came from.
    QStringList errors;
    // Error texts are collected in the list, to be compared once all the keys have been sent.
    SetErrorBox([&](const QString& text) { errors << text; });
    QTemporaryDir dir;
    DocumentState.ImageFileName = dir.filePath("result.bmp");
    DocumentState.TargetPicture = QImage(4, 3, QImage::Format_RGB32);
    PairCommands.SetEnabled(true);
    ImageCommands.SetEnabled(true);
    QTest::keyClick(MainWin->param_a, Qt::Key_F9);
    QTest::keyClick(MainWin->param_a, Qt::Key_S, Qt::ControlModifier);
    // Ctrl+A is Save As even while an edit box has the focus.
    MainWin->param_b->setFocus();
    QTest::keyClick(MainWin->param_b, Qt::Key_A, Qt::ControlModifier);
    // Had the box handled Ctrl+A itself, its text would now be selected, as it was in param_a
    // while Save As was off.
    EXPECT_EQ(MainWin->param_b->selectedText(), "");
    QTest::keyClick(MainWin->param_a, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(run.count(), 1);
    EXPECT_EQ(save.count(), 1);
    EXPECT_EQ(saveAs.count(), 1);
    EXPECT_EQ(open.count(), 1);
    // A single entry shows two things: F9 reached Run, which refused, and Save reported no error.
    EXPECT_EQ(errors, QStringList{"All pairs are singular."});
}

TEST_F(ShellTest, KeysStillReachTheFocusedControl) {
    // The window previews every key; those it does not use go on to the control.
    MainWin->param_b->setFocus();
    MainWin->param_b->selectAll();
    // The typed text replaces the selected "2" and leaves the cursor at the end. Delete then has
    // nothing to remove, and Backspace takes the "5", which leaves "1,".
    QTest::keyClicks(MainWin->param_b, "1,5");
    QTest::keyClick(MainWin->param_b, Qt::Key_Delete);
    QTest::keyClick(MainWin->param_b, Qt::Key_Backspace);
    EXPECT_EQ(MainWin->param_b->text(), "1,");
    // Index 3 counts from 0 and is the place between SaveAs1 and Quit1.
    EXPECT_EQ(MainWin->findChild<QAction*>("N2"), MainWin->File1->actions().at(3));
    EXPECT_TRUE(MainWin->findChild<QAction*>("N1")->isSeparator());
}

TEST_F(ShellTest, EnterOrSpaceOnAFocusedButtonClicksIt) {
    // A QPushButton answers Space by itself, but autoDefault, which makes Return click it, is off
    // by default outside a dialog. The two keys are therefore separate cases, and the count must
    // be 2.
    QSignalSpy open(MainWin->Open, &QPushButton::clicked);
    MainWin->Open->setFocus();
    QTest::keyClick(MainWin->Open, Qt::Key_Return);
    QTest::keyClick(MainWin->Open, Qt::Key_Space);
    EXPECT_EQ(open.count(), 2);
}

TEST_F(ShellTest, F1ShowsTheGuideAndBringsItBack) {
    EXPECT_FALSE(HelpWin->isVisible());
    QTest::keyClick(MainWin->param_a, Qt::Key_F1);
    EXPECT_TRUE(HelpWin->isVisible());
    HelpWin->close();
    // The guide had taken over as the active window. A shortcut with Qt's default context works
    // while its own window is active, so the main window has to be active again before the second
    // F1.
    MainWin->activateWindow();
    QApplication::setActiveWindow(MainWin);
    QTest::keyClick(MainWin->param_a, Qt::Key_F1);
    EXPECT_TRUE(HelpWin->isVisible());
    EXPECT_FALSE(HelpWin->isModal()) << "the main window stays usable";
}

}  // namespace
