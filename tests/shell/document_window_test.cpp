/*
 * Runs the File and template commands against real files in a temporary folder and checks the
 * document state, pair table, caption, status line and views afterwards. The fixture stands in for
 * the user: a test queues file names in answers, calls a command, and reads back what was asked
 * and which error texts came up. Results are also read from disk, to show that a save really took
 * place. Messages such as "Image open" are held for a while, so tests call StatusExpired before
 * they expect a new one. The last test takes the hook away and works with the real file dialog.
 */
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QWindow>
#include <deque>

#include "bmp_builder.h"
#include "document_state.h"
#include "editor_model.h"
#include "full_disk.h"
#include "image_view.h"
#include "picture_file.h"
#include "shell_fixture.h"
#include "status_line.h"
#include "template_file.h"
#include "warp_gui_file.h"
#include "warp_gui_template.h"

namespace {

// The window's File and template commands, with the dialogs answered in turn and the
// boxes' texts collected.
class DocumentWindow : public ShellTest {
protected:
    // Deleted with its contents when the fixture goes, so each test starts with an empty folder.
    QTemporaryDir dir;
    std::deque<std::optional<QString>> answers;  // for the file dialogs, in order
    // Every request is kept, so that tests can check its filters and suffix and count how often a
    // dialog came up.
    std::vector<FileDialogRequest> asked;
    // Two lists because there are two kinds of box: errors takes the program's own error box,
    // standardErrors the one for failures reported as exceptions are. Tests check which of the two
    // spoke.
    QStringList errors, standardErrors;

    void SetUp() override {
        ShellTest::SetUp();
        SetFileDialogHook([this](const FileDialogRequest& request) {
            asked.push_back(request);
            // With nothing queued the dialog counts as cancelled, which a test can use on purpose.
            if (answers.empty()) return std::optional<QString>();
            // Copied out first, because pop_front destroys the element that front refers to.
            const std::optional<QString> answer = answers.front();
            answers.pop_front();
            return answer;
        });
        SetErrorBox([this](const QString& text) { errors << text; });
        SetStandardErrorHook([this](const QString& text) { standardErrors << text; });
    }

    QString Path(const QString& name) const { return dir.filePath(name); }

    // A bitmap whose pixel (x, y) has red x, green y and blue seed.
    QString MakeBitmap(const QString& name, int width, int height, int seed = 0) {
        QImage image(width, height, QImage::Format_RGB32);
        // Red and green wrap at 256: column 299 has red 43. The seed in blue tells one test's
        // picture from another's.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x & 255, y & 255, seed));
        EXPECT_TRUE(SaveBitmapFile(Path(name), image));
        return Path(name);
    }
    // The path goes to the back of the queue, so answers left over from before would be used
    // first.
    void Open(const QString& path) {
        answers.push_back(path);
        Open1Click();
    }
    // Fills the table directly instead of drawing lines. Pair i runs from (10 + i, 20) to (40 + i,
    // 60) in the source, and its target end is moved by (5, 5): pair 4 ends at (49, 65), a value
    // that later tests look for.
    void AddPairs(int count) {
        for (int i = 0; i < count; ++i) {
            const Vector2D p{10.0 + i, 20}, q{40.0 + i, 60};
            PairTable[i] = {FeatureLine(i, ViewId::Source, p, q, 0xFF, PenSolid),
                            FeatureLine(i, ViewId::Target, p, q + Vector2D{5, 5}, 0xFF, PenSolid)};
        }
        EditorModel.PairCount = count;
        // Setting the count by hand does not switch the commands on, so it is done here as well.
        PairCommands.SetEnabled(true);
    }
    QString Caption() const { return MainWin->windowTitle(); }
    QString Line() const { return MainWin->StatusBar->currentMessage(); }
};

// The work area is the picture's size cut to at most 450 by 520, each side on its own: 600 x 400
// gives 450 x 400 and 300 x 800 gives 300 x 520. The third case sits exactly on both limits.
TEST_F(DocumentWindow, OpenFixesTheWorkAreaAndKeepsTheFullPicture) {
    const struct {
        int w, h;
        WorkArea area;
    } cases[] = {{600, 400, {450, 400}}, {300, 800, {300, 520}}, {450, 520, {450, 520}}};
    for (const auto& c : cases) {
        Open(MakeBitmap(QString("%1x%2.bmp").arg(c.w).arg(c.h), c.w, c.h));
        EXPECT_EQ(DocumentState.WorkArea.width, c.area.width) << c.w;
        EXPECT_EQ(DocumentState.WorkArea.height, c.area.height) << c.h;
        EXPECT_EQ(DocumentState.SourcePicture.size(), QSize(c.w, c.h));
        EXPECT_EQ(DocumentState.TargetPicture.size(), QSize(c.w, c.h));
        // The point (100, 100) lies inside all three work areas, so its colour is the same in each
        // case.
        EXPECT_EQ(MainWin->Source->Picture().pixel(100, 100), qRgb(100, 100, 0));
        EXPECT_EQ(MainWin->Target->Picture().pixel(100, 100), qRgb(100, 100, 0));
    }
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(asked.front().filters.at(asked.front().selectedFilter), "Bitmaps (*.bmp)");
}

// Open reads photographs by content, whatever their names; Save keeps to bitmaps.
TEST_F(DocumentWindow, OpenReadsPhotographsAndSaveStillWritesBitmaps) {
    QImage photo(500, 300, QImage::Format_RGB32);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 500; ++x) photo.setPixel(x, y, qRgb(x & 255, y & 255, 7));
    ASSERT_TRUE(SavePicture(Path("photo.png"), photo, PictureFormat::Png, -1));
    // The new ending says nothing about the format, so opening can succeed only by looking at the
    // content.
    ASSERT_TRUE(QFile::rename(Path("photo.png"), Path("photo.data")));
    Open(Path("photo.data"));
    EXPECT_TRUE(errors.isEmpty());
    // PNG loses nothing, so the pixels can be compared exactly.
    EXPECT_EQ(DocumentState.SourcePicture, photo);
    EXPECT_EQ(DocumentState.WorkArea.width, 450);
    EXPECT_EQ(DocumentState.WorkArea.height, 300);
    const QStringList& offered = asked.back().filters;
    EXPECT_EQ(offered.size(), 10);
    EXPECT_TRUE(offered.front().contains("*.png *.jpg *.jpeg *.tif *.tiff *.webp *.gif"));

    answers.push_back(Path("saved.png"));
    SaveAs1Click();
    EXPECT_EQ(asked.back().filters.size(), 5) << "the save dialog offers bitmaps only";
    // The chosen name ends in .png, yet the file starts with the two letters of a bitmap.
    EXPECT_TRUE(bmp::Read(Path("saved.png")).startsWith("BM"));
}

TEST_F(DocumentWindow, CaptionFollowsTheNames) {
    EXPECT_EQ(Caption(), "Lintrope");
    const QString a = MakeBitmap("a.bmp", 50, 40), b = MakeBitmap("b.bmp", 50, 40);
    Open(a);
    EXPECT_EQ(Caption(), "Lintrope - [" + a + "] / []");
    EXPECT_EQ(Line(), "Image open: " + a);
    EXPECT_TRUE(MainWin->Save1->isEnabled());
    EXPECT_TRUE(MainWin->Loadfromtemplate1->isEnabled());
    // Ends the hold of the first "Image open" message.
    StatusExpired();
    Open(b);
    EXPECT_EQ(Caption(), "Lintrope - [" + b + "] / []") << "the first part is set once";

    AddPairs(2);
    answers.push_back(Path("t.WTP"));
    Savewarpingtemplateas1Click();
    EXPECT_EQ(Caption(), "Lintrope - [" + b + "] / [" + Path("t.WTP") + "]");
    // Save As makes the new file the current one: the caption and ImageFileName both move to it,
    // while the template part stays.
    answers.push_back(Path("out.ico"));
    SaveAs1Click();
    EXPECT_EQ(Caption(), "Lintrope - [" + Path("out.ico") + "] / [" + Path("t.WTP") + "]");
    EXPECT_EQ(DocumentState.ImageFileName, Path("out.ico"));
}

TEST_F(DocumentWindow, CaptionShowsNamesAsTheyAre) {
    const QString odd = MakeBitmap("draft[*] 100%.bmp", 20, 10);
    Open(odd);
    // Qt treats "[*]" in a window title as the place for its modified mark and drops it when the
    // title is shown. The title is therefore read from the native window, where a name that was
    // not escaped would have lost those characters.
    EXPECT_EQ(MainWin->windowHandle()->title(), "Lintrope - [" + odd + "] / []");
}

// Opening a picture clears what belongs to the old one, meaning pairs, template name and border
// box, but keeps the user's settings, meaning the numbers box and the parameter text.
TEST_F(DocumentWindow, OpenEmptiesThePairsAndForgetsTheTemplate) {
    Open(MakeBitmap("a.bmp", 80, 60));
    AddPairs(12);
    DocumentState.TemplateFileName = Path("t.WTP");
    DocumentState.TemplateNamed = true;
    MainWin->FixBorders->setChecked(true);
    MainWin->ShowNumbers->setChecked(true);
    MainWin->param_b->setText("1,5");
    // The hovered pair is an index into the table. Left at 3 with no pairs, it would point at a
    // line that is gone.
    DragState.HoverPair = 3;
    Open(MakeBitmap("b.bmp", 80, 60));
    EXPECT_EQ(EditorModel.PairCount, 0);
    EXPECT_EQ(DragState.HoverPair, -1);
    EXPECT_FALSE(MainWin->FixBorders->isChecked());
    EXPECT_FALSE(DocumentState.TemplateNamed);
    EXPECT_TRUE(Caption().endsWith("[]"));
    // The list mixes buttons and menu actions, which share only QObject as a base, so the enabled
    // state is read as a property.
    for (QObject* o : std::initializer_list<QObject*>{MainWin->Run, MainWin->Reset, MainWin->Run1,
                                                      MainWin->Savewarpingtemplate1})
        EXPECT_FALSE(o->property("enabled").toBool()) << o->objectName().toStdString();
    EXPECT_TRUE(MainWin->ShowNumbers->isChecked());
    EXPECT_EQ(MainWin->param_b->text(), "1,5");
}

TEST_F(DocumentWindow, SaveWritesTheResultWhereTheImageCameFrom) {
    const QString a = MakeBitmap("a.bmp", 70, 30, 9);
    Open(a);
    AddPairs(3);  // lines are drawn on the views only, never into the result
    // With the file gone, loading it below proves that Save wrote it anew.
    QFile::remove(a);
    Save1Click();
    EXPECT_EQ(Line(), "Image open: " + a) << "held: the save's note is dropped";
    QImage saved;
    ASSERT_EQ(LoadBitmapFile(a, saved).status, BitmapStatus::Ok);
    EXPECT_EQ(saved, DocumentState.SourcePicture);

    // A result saved with an icon's name is a bitmap all the same, and opens again.
    answers.push_back(Path("r.ico"));
    SaveAs1Click();
    Open(Path("r.ico"));
    EXPECT_TRUE(errors.isEmpty());
    // (69, 29) is the last pixel of the 70 x 30 picture, so the whole of it came through.
    EXPECT_EQ(DocumentState.SourcePicture.pixel(69, 29), qRgb(69, 29, 9));
}

// A Save that fails half way (a full disk) keeps the opened file byte for byte and
// says so in the standard error box; the next Save writes there again.
TEST_F(DocumentWindow, FailedSaveKeepsTheOldFile) {
    const QString a = MakeBitmap("a.bmp", 90, 70, 3);
    Open(a);
    // Makes the result differ from the file, so that an unchanged file after the failure, and a
    // changed one after the next Save, both mean something.
    DocumentState.TargetPicture.fill(Qt::blue);  // a result to save
    const QByteArray old = bmp::Read(a);
    StatusExpired();
    {
        // The braces end this object's life before the second Save, which must succeed.
        FullDisk full(2000);
        Save1Click();
    }
    EXPECT_EQ(standardErrors.size(), 1);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(bmp::Read(a), old);
    EXPECT_EQ(DocumentState.ImageFileName, a);
    Save1Click();
    EXPECT_EQ(Line(), "Image saved.");
    EXPECT_NE(bmp::Read(a), old);
}

TEST_F(DocumentWindow, ResetShowsTheImageAgainWithoutPairsOrTemplate) {
    Open(MakeBitmap("a.bmp", 80, 60));
    StatusExpired();
    // Empties the line, so that any message from Reset would be seen.
    ShowStatus("", 0);
    AddPairs(4);
    DocumentState.TargetPicture.fill(Qt::black);  // as a warp leaves it
    DocumentState.TemplateFileName = Path("t.WTP");
    DocumentState.TemplateNamed = true;
    MainWin->FixBorders->setChecked(true);
    MainWin->Reset->click();
    EXPECT_EQ(EditorModel.PairCount, 0);
    EXPECT_FALSE(MainWin->Run->isEnabled());
    EXPECT_FALSE(MainWin->FixBorders->isChecked());
    EXPECT_TRUE(Caption().endsWith("] / []"));
    EXPECT_EQ(DocumentState.TargetPicture, DocumentState.SourcePicture);
    EXPECT_EQ(MainWin->Target->Picture().pixel(10, 10), qRgb(10, 10, 0));
    EXPECT_EQ(Line(), "") << "reset says nothing";
    // Reset keeps the opened picture, and with it the work area.
    EXPECT_EQ(DocumentState.WorkArea.width, 80);
}

// Every refusal leaves the document, the pairs, the names, the caption and the boxes
// as they were; Save still writes where it wrote before.
TEST_F(DocumentWindow, FailuresChangeNothing) {
    const QString a = MakeBitmap("a.bmp", 80, 60);
    Open(a);
    AddPairs(5);
    // The template gets a name first, so that a failed load or save has one it could wrongly
    // replace.
    answers.push_back(Path("named.WTP"));
    Savewarpingtemplateas1Click();
    MainWin->FixBorders->setChecked(true);
    const QString caption = Caption();

    QFile notBitmap(Path("icon.ico"));
    ASSERT_TRUE(notBitmap.open(QIODevice::WriteOnly));
    // The length is given because the data starts with null bytes, at which a plain string write
    // would stop: 4 bytes and 13 characters make 17.
    notBitmap.write("\0\0\1\0 not a bitmap", 17);
    notBitmap.close();
    // Its height matches the open picture's 80 x 60 and only the width differs, so one wrong side
    // must be enough for a refusal.
    TemplateData other{{90, 60}, 0, {}};
    ASSERT_TRUE(WriteTemplateFile(Path("other.WTP"), other));
    QFile junk(Path("junk.WTP"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("WRP_TEMX and more");
    junk.close();
    // A folder under the chosen name makes the template impossible to write there.
    QDir().mkdir(Path("folder"));

    const struct {
        const char* name;
        std::function<void()> act;
        QString error;  // in the error box; empty: the standard error box
    } cases[] = {
        {"not a bitmap", [&] { Open(Path("icon.ico")); }, "Invalid picture file."},
        {"missing picture", [&] { Open(Path("none.bmp")); }, ""},
        {"save as into a folder that is not there",
         [&] {
             answers.push_back(Path("no/such/r.bmp"));
             SaveAs1Click();
         },
         "Could not save image."},
        {"missing template",
         [&] {
             answers.push_back(Path("none.WTP"));
             Loadfromtemplate1Click();
         },
         "Could not open the warping template."},
        {"not a template",
         [&] {
             answers.push_back(Path("junk.WTP"));
             Loadfromtemplate1Click();
         },
         "Invalid warping template file."},
        {"other work area",
         [&] {
             answers.push_back(Path("other.WTP"));
             Loadfromtemplate1Click();
         },
         "Incompatible image dimensions."},
        {"template save as into a folder",
         [&] {
             answers.push_back(Path("folder"));
             Savewarpingtemplateas1Click();
         },
         "Could not save the warping template."},
    };
    // The cases run one after another on the same document, with no new set-up between them, so
    // each also starts from what the earlier refusals left.
    for (const auto& c : cases) {
        // Emptied each time, so that the counts below belong to this case alone.
        errors.clear();
        standardErrors.clear();
        c.act();
        if (c.error.isEmpty()) {
            EXPECT_EQ(errors.size(), 0) << c.name;
            EXPECT_EQ(standardErrors.size(), 1) << c.name;
        } else {
            EXPECT_EQ(errors, QStringList{c.error}) << c.name;
        }
        EXPECT_EQ(Caption(), caption) << c.name;
        EXPECT_EQ(EditorModel.PairCount, 5) << c.name;
        EXPECT_EQ(PairTable[4].target.q, (Vector2D{49, 65})) << c.name;
        EXPECT_EQ(DocumentState.ImageFileName, a) << c.name;
        EXPECT_EQ(DocumentState.TemplateFileName, Path("named.WTP")) << c.name;
        EXPECT_TRUE(DocumentState.TemplateNamed) << c.name;
        EXPECT_EQ(DocumentState.WorkArea.width, 80) << c.name;
        EXPECT_TRUE(MainWin->FixBorders->isChecked()) << c.name;
    }
    // Save goes on writing to the image's file and to the template named before.
    QFile::remove(a);
    StatusExpired();
    Save1Click();
    EXPECT_TRUE(QFile::exists(a));
    EXPECT_EQ(Line(), "Image saved.");
    StatusExpired();
    QFile::remove(Path("named.WTP"));
    Savewarpingtemplate1Click();
    EXPECT_TRUE(QFile::exists(Path("named.WTP")));
    EXPECT_EQ(Line(), "Warping template saved.");
}

TEST_F(DocumentWindow, TemplatesRoundTripThroughTheWindow) {
    Open(MakeBitmap("a.bmp", 120, 90));
    AddPairs(3);
    MainWin->FixBorders->setChecked(true);
    EXPECT_EQ(asked.size(), 1u);
    // No answer is queued, so this request is cancelled and the template still has no name.
    Savewarpingtemplate1Click();  // no name yet: asks for one
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked.back().defaultSuffix, "WTP");
    EXPECT_TRUE(asked.back().save);
    answers.push_back(Path("three.WTP"));
    Savewarpingtemplateas1Click();
    StatusExpired();
    // Each pair takes 72 bytes, so three pairs make 21 + 216 = 237.
    EXPECT_EQ(QFileInfo(Path("three.WTP")).size(), 21 + 3 * 72);

    // Loading three pairs over five replaces them all and sets the box from the file.
    AddPairs(5);
    // AddPairs gives the first three pairs the same values as those in the file. Changing one
    // point makes the check for (10, 20) below depend on the load.
    PairTable[0].source.p = {1, 1};
    // The file was saved with the box ticked, so loading has to tick it again.
    MainWin->FixBorders->setChecked(false);
    answers.push_back(Path("three.WTP"));
    Loadfromtemplate1Click();
    ASSERT_EQ(EditorModel.PairCount, 3);
    EXPECT_EQ(PairTable[0].source.p, (Vector2D{10, 20}));
    // 40 + 2 for the third pair, plus the shift of 5, gives 47.
    EXPECT_EQ(PairTable[2].target.q, (Vector2D{47, 65}));
    EXPECT_EQ(PairTable[2].source.view, ViewId::Source);
    EXPECT_TRUE(MainWin->FixBorders->isChecked());
    EXPECT_EQ(Line(), "Warping template open: " + Path("three.WTP"));
    EXPECT_TRUE(Caption().endsWith("[" + Path("three.WTP") + "]"));

    // An empty template still counts as pairs to save and run.
    TemplateData empty{{120, 90}, 0, {}};
    ASSERT_TRUE(WriteTemplateFile(Path("empty.WTP"), empty));
    // Reset turns Run off, so finding it on afterwards is the doing of the load and not left from
    // before.
    MainWin->Reset->click();
    answers.push_back(Path("empty.WTP"));
    Loadfromtemplate1Click();
    EXPECT_EQ(EditorModel.PairCount, 0);
    EXPECT_TRUE(MainWin->Run->isEnabled());
    EXPECT_FALSE(MainWin->FixBorders->isChecked());
}

}  // namespace

namespace {

// The picture dialogs show the selected bitmap small, with its size.
TEST_F(ShellTest, PictureDialogPreviewsTheSelectedBitmap) {
    SetFileDialogHook({});
    QTemporaryDir dir;
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(SaveBitmapFile(dir.filePath("red.bmp"), image));
    QString shown;
    // Runs while the dialog is open: goes to the folder, selects the file, waits for the preview
    // and then cancels, which lets RunFileDialog return.
    WhenModal([&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->setDirectory(dir.path());
        dialog->selectFile(dir.filePath("red.bmp"));
        auto* size = dialog->findChild<QLabel*>("PreviewSize");
        // The folder is listed in the background: the preview follows once it is.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !size->text().isEmpty(); }, 3000));
        // Copied while the label exists, for the comparison after the dialog has closed.
        shown = size->text();
        EXPECT_FALSE(dialog->findChild<QLabel*>("PreviewPicture")->pixmap().isNull());
        dialog->reject();
    });
    // The dialog was rejected, so no file name comes back even though a file was selected.
    EXPECT_FALSE(RunFileDialog(MainWin, OpenPictureDialog1).has_value());
    EXPECT_EQ(shown, "64 x 48");
}

}  // namespace
