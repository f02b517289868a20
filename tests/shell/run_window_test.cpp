/*
 * Runs the warp from the main window and checks its refusals, progress display, status texts and
 * result. The fixture puts a patterned picture straight into DocumentState and collects error
 * texts in a list. Its helpers add pairs to the shared PairTable and type the parameters into the
 * edit boxes, and Run1Click then does the whole run before it returns. The results are compared
 * with a direct call of WarpPicture and, in the last test, with the file that the command-line
 * tool writes from the same input.
 */
#include <QCheckBox>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <deque>

#include "bitmap_file.h"
#include "document_state.h"
#include "editor_model.h"
#include "image_view.h"
#include "mouse_editing.h"
#include "picture_warp.h"
#include "progress_meter.h"
#include "shell_fixture.h"
#include "status_line.h"
#include "warp_gui_file.h"
#include "warp_gui_run.h"
#include "warp_gui_template.h"

namespace {

class RunWindow : public ShellTest {
protected:
    // Filled by the error box hook set in SetUp, in the order the messages come.
    QStringList errors;

    void SetUp() override {
        ShellTest::SetUp();
        SetErrorBox([this](const QString& text) { errors << text; });
        Picture(120, 200);
    }
    void Picture(int width, int height) {
        QImage picture(width, height, QImage::Format_RGB32);
        // The colour depends on the position, so moved pixels show up as a difference; a plain
        // picture would look the same after a warp. qRgb keeps the low 8 bits, so in a
        // 600-pixel-wide picture red repeats every 128 columns.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) picture.setPixel(x, y, qRgb(x * 2, y, (x * y) & 255));
        DocumentState.SourcePicture = picture;
        // The result starts out equal to the source, which lets a test see whether a run has
        // written to it.
        DocumentState.TargetPicture = picture;
        DocumentState.WorkArea = WorkAreaOf(picture);
        DocumentState.ImageLoaded = true;
    }
    // A pair whose source runs from sp to sq and whose target is moved by d.
    static void Pair(Vector2D sp, Vector2D sq, Vector2D tp, Vector2D tq) {
        // The old count is the slot of the new pair and the number both its lines carry; the count
        // itself goes up in the same step.
        const int n = EditorModel.PairCount++;
        PairTable[n] = {FeatureLine(n, ViewId::Source, sp, sq, 0, PenSolid),
                        FeatureLine(n, ViewId::Target, tp, tq, 0, PenSolid)};
        PairCommands.SetEnabled(true);
    }
    // The values are passed as text because the way the window reads them is part of the test:
    // "-", "1e400" and "1,5" are all cases below.
    void Params(const char* a, const char* b, const char* p) {
        MainWin->param_a->setText(a);
        MainWin->param_b->setText(b);
        MainWin->param_p->setText(p);
    }
    QString Line() const { return MainWin->StatusBar->currentMessage(); }
};

const Vector2D Zero{0, 0};

TEST_F(RunWindow, ChecksInOrderAndSaysHowItEnded) {
    // An empty error means that the run must go ahead, and an empty status that it must be
    // refused. The first case is wrong twice, with a = 0 and a pair without length, and the
    // message about 'a' proves that the parameters are checked before the pairs.
    const struct {
        const char* name;
        const char *a, *b, *p;
        std::function<void()> pairs;
        QString error, status;
    } cases[] = {
        {"a zero before the pairs", "0", "2", "0.5", [] { Pair(Zero, Zero, Zero, Zero); },
         "The parameter 'a' must be >0.", ""},
        {"a lone minus is -0", "-", "2", "0.5",
         [] {
             Pair({0, 0}, {9, 0}, {0, 0}, {9, 0});
         },
         "The parameter 'a' must be >0.", ""},
        {"a out of range", "1e400", "2", "0.5",
         [] {
             // 1e400 is beyond the largest double, about 1.8e308. The pair itself has length, so
             // nothing but 'a' can be refused.
             Pair({0, 0}, {9, 0}, {0, 0}, {9, 0});
         },
         "The parameter 'a' is out of range.", ""},
        {"no pairs", "0.001", "2", "0.5", [] {}, "All pairs are singular.", ""},
        {"one line of a pair without length", "0.001", "2", "0.5",
         [] {
             // The source line is 45 long, but the target line starts and ends at (7, 7); one such
             // line is enough to make the pair singular.
             Pair({5, 5}, {50, 5}, {7, 7}, {7, 7});
         },
         "All pairs are singular.", ""},
        {"b zero and p negative are used", "0.001", "0", "-3",
         [] {
             Pair({5, 5}, {50, 5}, {7, 7}, {60, 9});
         },
         "", "Done."},
        {"some pairs singular", "0.001", "1,5", "0.5",
         [] {
             Pair({5, 5}, {50, 5}, {7, 7}, {60, 9});
             // The source line has no length, so this pair is singular, while the one before it is
             // good. The run goes ahead with that one and says so in its final text.
             Pair({9, 9}, {9, 9}, {1, 1}, {3, 3});
         },
         "", "Done with singular pairs."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearPairs();
        errors.clear();
        // The order matters: the case before may have left "Done." held on the line, and a text
        // shown with no hold time cannot replace a held one. The hold is ended first, and then the
        // line is emptied.
        StatusExpired();
        ShowStatus("", 0);
        DocumentState.TargetPicture = DocumentState.SourcePicture;
        Params(c.a, c.b, c.p);
        c.pairs();
        Run1Click();  // the button is off while there are no pairs
        EXPECT_EQ(errors, c.error.isEmpty() ? QStringList() : QStringList{c.error});
        EXPECT_EQ(Line(), c.status);
        // Both sides are true for a refused run, where the pictures are equal and the status is
        // empty, and both are false for a finished one. The check therefore also catches a run
        // that says "Done." but changes nothing.
        EXPECT_EQ(DocumentState.TargetPicture == DocumentState.SourcePicture, c.status.isEmpty())
            << "a refused run leaves the result as it was";
        EXPECT_FALSE(ProgressMeter->isVisible());
    }
    // The parameters are those of the last case, where b was typed as "1,5".
    EXPECT_EQ(WarpParameters.b, 15.0) << "the comma is skipped";
    EXPECT_EQ(WarpParameters.p, 0.5);
}

TEST_F(RunWindow, ProgressRunsOverTheRowsWhileTheStatusSaysSo) {
    Pair({5, 5}, {50, 5}, {7, 7}, {60, 9});
    ShowStatus("Image open: a.bmp", 1000);  // held: the run takes the line all the same
    QStringList seen;
    std::vector<int> values;
    // valueChanged is emitted during the run, which makes this the place to look at the window
    // halfway. The status line is noted at the first change only.
    QObject::connect(ProgressMeter->ProgressBar, &QProgressBar::valueChanged, [&](int v) {
        values.push_back(v);
        if (seen.isEmpty()) seen << Line();
        EXPECT_TRUE(ProgressMeter->isVisible());
    });
    Run1Click();
    EXPECT_EQ(seen, QStringList{"Warping in progress..."});
    // The picture has 200 rows, numbered 0 to 199.
    EXPECT_EQ(ProgressMeter->ProgressBar->maximum(), 199);
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(values.back(), 199);
    // Values may be skipped but must not go back, so the test does not depend on how often the bar
    // is updated.
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_FALSE(ProgressMeter->isVisible());
    EXPECT_EQ(Line(), "Done.");
    EXPECT_TRUE(StatusLocked);
    EXPECT_TRUE(MainWin->Timer->isActive());
    EXPECT_EQ(MainWin->Timer->interval(), 1000);
    // A text without hold time is dropped while the line is locked.
    ShowStatus("Target: X=1, Y=1", 0);
    EXPECT_EQ(Line(), "Done.") << "held for its second";
}

TEST_F(RunWindow, InputDuringTheRunIsThrownAway) {
    Pair({5, 5}, {50, 5}, {7, 7}, {60, 9});
    QSignalSpy runs(MainWin->Run, &QPushButton::clicked);
    QSignalSpy f9(MainWin->Run1, &QAction::triggered);
    // Waiting in the queue when the run starts: a key press and a click on Run.
    MainWin->param_b->setFocus();
    // Posted events wait in the queue, unlike those of QTest, which are delivered at once. The
    // queue owns the events and deletes them.
    QCoreApplication::postEvent(MainWin->param_b,
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_F9, Qt::NoModifier));
    QCoreApplication::postEvent(MainWin->param_b,
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, "7"));
    const QPoint centre = MainWin->Run->rect().center();
    QCoreApplication::postEvent(MainWin->Run, new QMouseEvent(QEvent::MouseButtonPress, centre,
                                                              MainWin->Run->mapToGlobal(centre),
                                                              Qt::LeftButton, Qt::LeftButton, {}));
    QCoreApplication::postEvent(MainWin->Run, new QMouseEvent(QEvent::MouseButtonRelease, centre,
                                                              MainWin->Run->mapToGlobal(centre),
                                                              Qt::LeftButton, Qt::NoButton, {}));
    const QString b = MainWin->param_b->text();
    // Called directly, so that the run starts with the events above still waiting.
    Run1Click();
    // Delivers whatever is still queued, so an event that was merely delayed and not thrown away
    // would show in the checks below.
    QApplication::processEvents();
    EXPECT_EQ(runs.count(), 0);
    EXPECT_EQ(f9.count(), 0);
    EXPECT_EQ(MainWin->param_b->text(), b);
    EXPECT_EQ(Line(), "Done.");
}

TEST_F(RunWindow, ResultIsTheWarpOfTheSourceWithTheTargetLinesOver) {
    Picture(600, 300);  // wider than the view: only the work area is warped
    Pair({20, 20}, {200, 40}, {30, 60}, {220, 30});
    Pair({50, 250}, {300, 200}, {40, 240}, {320, 220});
    MainWin->FixBorders->setChecked(true);
    Params("0.01", "1.5", "0.7");
    Run1Click();
    // Starts as a copy of the source because the warp covers 450 by 300 of the 600 by 300 picture;
    // the columns from 450 on must stay as they were, as the check at x = 500 confirms.
    QImage expected = DocumentState.SourcePicture.copy();
    WarpPicture(DocumentState.SourcePicture, expected, PairTable, 2, {450, 300}, {0.01, 1.5, 0.7},
                true, {});
    EXPECT_EQ(DocumentState.TargetPicture, expected);
    EXPECT_EQ(DocumentState.TargetPicture.pixel(500, 100),
              DocumentState.SourcePicture.pixel(500, 100));
    // The target view shows the result with the target lines drawn over it.
    EXPECT_EQ(MainWin->Target->Picture().pixel(300, 150), expected.pixel(300, 150));
    EXPECT_EQ(MainWin->Target->Picture().pixel(30, 60), qRgb(0, 0, 0));
    EXPECT_EQ(EditorModel.PairCount, 2) << "the border pairs are the warp's own";
}

// The whole job through the window, checked against the command-line warp.
TEST_F(RunWindow, WholeJobMatchesTheCommandLineWarp) {
    QTemporaryDir dir;
    QImage image(160, 120, QImage::Format_RGB32);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x)
            image.setPixel(x, y, qRgb((x * 7) & 255, y * 2, (x + y) & 255));
    ASSERT_TRUE(SaveBitmapFile(dir.filePath("in.bmp"), image));
    // One answer for each file dialog, in the order the steps below ask: open the image, save the
    // template, save the result. A step added or moved there needs the same change here.
    std::deque<QString> answers{dir.filePath("in.bmp"), dir.filePath("pairs.WTP"),
                                dir.filePath("out.bmp")};
    SetFileDialogHook([&](const FileDialogRequest&) {
        const QString answer = answers.front();
        answers.pop_front();
        return std::optional<QString>(answer);
    });
    MainWin->Open->click();
    ASSERT_EQ(DocumentState.WorkArea.width, 160);

    // Moves to the start before pressing, as a real mouse would, so the editor knows what is under
    // the pointer. The stop halfway gives the drag a position between its ends.
    auto drag = [](ImageView* view, QPoint from, QPoint to) {
        QTest::mouseMove(view, from);
        QTest::mousePress(view, Qt::LeftButton, {}, from);
        QTest::mouseMove(view, (from + to) / 2);
        QTest::mouseMove(view, to);
        QTest::mouseRelease(view, Qt::LeftButton, {}, to);
    };
    drag(MainWin->Source, {20, 30}, {120, 40});
    drag(MainWin->Source, {40, 100}, {140, 90});
    SourceMouseMove(0, 120, 40);  // hover pair 0's end on the target and drag it
    // A pair drawn on the source view gets the same line on the target, so pair 0 ends at (120,
    // 40) there too. With that end hovered, the next drag moves it to (110, 70) and adds no third
    // pair; the source end stays where it was.
    TargetMouseMove(0, 120, 40);
    drag(MainWin->Target, {120, 40}, {110, 70});
    ASSERT_EQ(EditorModel.PairCount, 2);
    EXPECT_EQ(PairTable[0].target.q, (Vector2D{110, 70}));
    EXPECT_EQ(PairTable[0].source.q, (Vector2D{120, 40}));

    MainWin->param_b->setText("1.5");
    QTest::keyClick(MainWin->param_b, Qt::Key_F9);
    EXPECT_EQ(MainWin->StatusBar->currentMessage(), "Done.");
    Savewarpingtemplateas1Click();
    SaveAs1Click();
    ASSERT_TRUE(QFile::exists(dir.filePath("pairs.WTP")));

    QProcess tool;
    // The tool reads the template the window has just saved and the same input image. b is passed
    // as the 1.5 typed above, while a and p were left as they were in the window.
    tool.start(LINTROPE_WARP_BIN, {"-q", "-b", "1.5", dir.filePath("pairs.WTP"),
                                   dir.filePath("in.bmp"), dir.filePath("cli.bmp")});
    ASSERT_TRUE(tool.waitForFinished(60000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    QFile window(dir.filePath("out.bmp")), cli(dir.filePath("cli.bmp"));
    ASSERT_TRUE(window.open(QIODevice::ReadOnly) && cli.open(QIODevice::ReadOnly));
    const QByteArray saved = window.readAll();
    // Compares the files byte by byte, headers included and not just the pixels.
    EXPECT_TRUE(saved == cli.readAll()) << "the two files differ";
    QImage result;
    ASSERT_EQ(LoadBitmapFile(dir.filePath("out.bmp"), result).status, BitmapStatus::Ok);
    // Two equal files would also come from two warps that did nothing, so the result must differ
    // from the input as well.
    EXPECT_NE(result, image) << "the warp moved something";
}

}  // namespace
