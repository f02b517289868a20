/*
 * Checks how the guide window fills itself from "help.rtf" at start-up and how it behaves once
 * open. StartWith writes the file if it is given one, makes the test's directory current while
 * CreateWindows runs, and then goes back to the earlier directory. The tests compare the text
 * shown for rich, plain, oversized, binary and absent files. The later ones show the window and
 * check its keys, scroll position and layout.
 */
#include "help.h"

#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>

#include "shell_fixture.h"

namespace {

// Start-up in a directory of the test's own, with or without a "help.rtf".
class Guide : public testing::Test {
protected:
    QTemporaryDir dir;
    QString previous = QDir::currentPath();

    // A null pointer writes nothing but leaves alone a "help.rtf" that the test itself put in the
    // directory; the size and /dev/zero tests rely on this.
    void StartWith(const QByteArray* helpFile) {
        if (helpFile) {
            // The inner scope closes the file, and so flushes it, before CreateWindows can read
            // it.
            QFile f(dir.filePath("help.rtf"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(*helpFile);
        }
        QDir::setCurrent(dir.path());
        CreateWindows();
        QDir::setCurrent(previous);
    }
    // Restores the directory again in case a test stopped halfway, and before the temporary
    // directory is removed. DestroyWindows may run here a second time, after a test that has
    // already called it.
    void TearDown() override {
        QDir::setCurrent(previous);
        DestroyWindows();
    }
    QString Text() const { return HelpWin->HelpText->toPlainText(); }
};

TEST_F(Guide, MissingFileLeavesTheInitialLine) {
    StartWith(nullptr);
    EXPECT_EQ(Text(), "Error: Could not load the help file.");
    EXPECT_EQ(HelpWin->windowTitle(), "Brief guide");
    EXPECT_FALSE(HelpWin->isVisible()) << "created hidden, without a message";
}

TEST_F(Guide, RichTextIsShownFormattedAndReadOnly) {
    const QByteArray rtf =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}"
        "\\pard\\qc\\b Brief guide\\b0\\par\\pard Open a bitmap with \\i File > Open\\i0.\\par}";
    StartWith(&rtf);
    EXPECT_TRUE(Text().startsWith("Brief guide\nOpen a bitmap with File > Open."))
        << Text().toStdString();
    QTextCursor cursor(HelpWin->HelpText->document());
    // charFormat describes the character before the cursor, here the "i" of "Brief", which lies
    // within the bold run.
    cursor.setPosition(3);
    EXPECT_TRUE(cursor.charFormat().font().bold());
    EXPECT_EQ(
        HelpWin->HelpText->document()->firstBlock().blockFormat().alignment() & Qt::AlignHCenter,
        Qt::AlignHCenter);
    EXPECT_TRUE(HelpWin->HelpText->isReadOnly());
}

TEST_F(Guide, PlainTextFileIsShownAsPlainText) {
    // The markup sits in the middle of text that does not open as RTF, so its braces and backslash
    // must come through as typed.
    const QByteArray plain = "Lintrope guide\nNot rich text {\\b at all}.";
    StartWith(&plain);
    EXPECT_EQ(Text(), "Lintrope guide\nNot rich text {\\b at all}.");
}

// Text that is not RTF is UTF-8 when it can be, else Windows-1252 (whose 0x80 to 0x9F are
// quotes, dashes and the euro sign, not controls).
TEST_F(Guide, PlainTextIsUtf8ElseWindows1252) {
    // In the last case 0xC5 would open a two-byte UTF-8 sequence, but a space follows it. That one
    // bad byte makes the whole text Windows-1252, where 0xC5 is Å, 0x9A is š and 0xE9 is é.
    const struct {
        QByteArray bytes;
        const char* text;  // UTF-8
    } cases[] = {
        {"P\xc5\x99\xc3\xadli\xc5\xa1 \xe2\x80\x9cok\xe2\x80\x9d", "Příliš “ok”"},
        {"\x93quoted\x94 \x80 5 \x96 caf\xe9", "“quoted” € 5 – café"},
        {"Bad UTF-8 \xc5 then \x9a\xe9", "Bad UTF-8 Å then šé"},
    };
    for (const auto& c : cases) {
        StartWith(&c.bytes);
        EXPECT_EQ(Text().toStdString(), c.text);
        // The next round creates the windows anew, so the present ones must go first. The file
        // needs no removal, as opening it with WriteOnly truncates it.
        DestroyWindows();
    }
}

TEST_F(Guide, FileOverTheLimitSaysWhyItIsNotShown) {
    QFile f(dir.filePath("help.rtf"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{\\rtf1 guide}");
    // This is 8,388,609 bytes, one past the limit. The file still opens as RTF, so its size is the
    // one reason to refuse it.
    ASSERT_TRUE(f.resize(8 * 1024 * 1024 + 1));  // sparse: costs no disk
    f.close();
    StartWith(nullptr);
    EXPECT_EQ(Text(), "Error: Could not load the help file: it is larger than 8 MB.");
}

// A help.rtf that never ends is read only up to the limit, then refused as too big; a
// file of NUL bytes is no text and leaves the initial line.
TEST_F(Guide, EndlessOrBinaryFilesAreRefused) {
    // The device reports no useful size, so a check of the size before reading would let it
    // through; the limit has to hold during the read as well.
    ASSERT_TRUE(QFile::link("/dev/zero", dir.filePath("help.rtf")));
    StartWith(nullptr);
    EXPECT_EQ(Text(), "Error: Could not load the help file: it is larger than 8 MB.");
    DestroyWindows();

    // With the link still there, StartWith would write its bytes to the device and not to a new
    // file.
    ASSERT_TRUE(QFile::remove(dir.filePath("help.rtf")));
    // One megabyte is well under the limit, so this file is refused for its content and gets the
    // message without a reason.
    const QByteArray nul(1024 * 1024, '\0');
    StartWith(&nul);
    EXPECT_EQ(Text(), "Error: Could not load the help file.");
}

// A guide longer than the view can take shows its start, and its last line says that
// the rest was left out; F1 shows it at once.
TEST_F(Guide, TooLongAFileShowsItsStartAndSaysSo) {
    QByteArray rtf = "{\\rtf1\\ansi\\b First paragraph.\\par ";
    // At 5 bytes each these come to about 1.5 MB, so the file passes the size limit and it is the
    // number of paragraphs that is too much.
    for (int i = 0; i < 300'000; ++i) rtf += "\\par ";
    StartWith(&rtf);
    const QTextDocument& doc = *HelpWin->HelpText->document();
    EXPECT_EQ(doc.firstBlock().text(), "First paragraph.");
    EXPECT_EQ(doc.lastBlock().text(),
              "Error: The rest of the help file is not shown: it is too long.");
    // The guide switches bold on and never off, so the added line must not take over the format of
    // the text before it.
    EXPECT_FALSE(doc.lastBlock().charFormat().font().bold());
    MainWin->show();
    MainWin->Briefguide1->trigger();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(HelpWin));
}

TEST_F(Guide, EscClosesAndTheGuideComesBackAsItWas) {
    QByteArray rtf = "{\\rtf1\\ansi ";
    // 200 lines are far taller than the 401-pixel text box, which leaves room to scroll to 300.
    for (int i = 0; i < 200; ++i) rtf += "Line " + QByteArray::number(i) + "\\par ";
    rtf += "}";
    StartWith(&rtf);
    MainWin->show();
    MainWin->Briefguide1->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(HelpWin));
    EXPECT_EQ(QApplication::focusWidget(), HelpWin->HelpText);
    HelpWin->HelpText->verticalScrollBar()->setValue(300);

    QTest::keyClick(HelpWin->HelpText, Qt::Key_Escape);
    EXPECT_FALSE(HelpWin->isVisible());
    MainWin->Briefguide1->trigger();
    EXPECT_TRUE(HelpWin->isVisible());
    EXPECT_EQ(HelpWin->HelpText->verticalScrollBar()->value(), 300) << "same place, not reloaded";

    // Esc has to work from the button as well as from the text, so the focus is moved before the
    // second try.
    HelpWin->CloseButton->setFocus();
    QTest::keyClick(HelpWin->CloseButton, Qt::Key_Escape);
    EXPECT_FALSE(HelpWin->isVisible());
    MainWin->Briefguide1->trigger();
    HelpWin->CloseButton->click();
    EXPECT_FALSE(HelpWin->isVisible());
}

TEST_F(Guide, ResizingKeepsTheTextFilledAndCloseCentred) {
    StartWith(nullptr);
    HelpWin->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(HelpWin));
    const QSize start = HelpWin->size();
    EXPECT_EQ(HelpWin->HelpText->geometry(), QRect(8, 8, 673, 401));
    EXPECT_EQ(HelpWin->CloseButton->geometry(), QRect(312, 416, 75, 25));
    // The text box takes up the whole growth: 673 + 200 = 873 wide and 401 + 100 = 501 high. The
    // button keeps its size and moves down by the same 100, from 416 to 516.
    HelpWin->resize(start.width() + 200, start.height() + 100);
    EXPECT_EQ(HelpWin->HelpText->geometry(), QRect(8, 8, 873, 501));
    const QRect close = HelpWin->CloseButton->geometry();
    EXPECT_EQ(close.top(), 516) << "same distance from the bottom";
    // 37.5 is half the button's width of 75. The left edge is a whole pixel, so the two ratios can
    // differ by rounding, which the tolerance allows for.
    const double before = (312 + 37.5) / start.width();
    const double after = (close.left() + 37.5) / HelpWin->width();
    EXPECT_NEAR(after, before, 0.002) << "the centre keeps its place across the width";
}

}  // namespace
