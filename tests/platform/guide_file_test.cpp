#include "guide_file.h"

#include <gtest/gtest.h>

#include <QIODevice>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include "guide_height.h"
#include "long_words.h"

namespace {

// A device of `length` bytes of 'x' (endless when negative) that counts what it hands out.
class CountingDevice : public QIODevice {
public:
    CountingDevice(qint64 length, bool sequential) : length_(length), sequential_(sequential) {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return sequential_; }
    qint64 size() const override { return sequential_ || length_ < 0 ? 0 : length_; }
    qint64 taken = 0;

protected:
    qint64 readData(char* data, qint64 max) override {
        const qint64 n = length_ < 0 ? max : std::min(max, length_ - taken);
        std::fill_n(data, n, 'x');
        taken += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 length_;
    bool sequential_;
};

// Whatever a device holds, no more than limit + 1 bytes are taken from it.
TEST(GuideFile, ReadsAtMostOneByteBeyondTheLimit) {
    constexpr qint64 limit = 3 * 1024 * 1024 + 7;  // more than one read's piece
    const struct {
        const char* name;
        qint64 length;
        bool sequential;
        GuideBytes::Status status;
        qint64 taken;
    } cases[] = {
        {"endless device", -1, true, GuideBytes::TooBig, limit + 1},
        {"pipe just over", limit + 1, true, GuideBytes::TooBig, limit + 1},
        {"pipe at the limit", limit, true, GuideBytes::Read, limit},
        {"file at the limit", limit, false, GuideBytes::Read, limit},
        {"file over it, by its size", limit + 1, false, GuideBytes::TooBig, 0},
        {"empty file", 0, false, GuideBytes::Read, 0},
    };
    for (const auto& c : cases) {
        CountingDevice device(c.length, c.sequential);
        const GuideBytes read = ReadGuideBytes(device, limit);
        EXPECT_EQ(read.status, c.status) << c.name;
        EXPECT_EQ(device.taken, c.taken) << c.name;
        const qint64 kept = c.status == GuideBytes::Read ? c.length : 0;
        EXPECT_EQ(read.bytes.size(), kept) << c.name;
        EXPECT_EQ(read.bytes.count('x'), kept) << c.name;
    }
}

// Bytes with a NUL are no text: the view keeps what it had. Rich text may hold them,
// as bytes it skips.
TEST(GuideFile, NulBytesAreNotAGuide) {
    QTextEdit view;
    view.setPlainText("before");
    EXPECT_EQ(ShowGuide(QByteArray(64 * 1024, '\0'), view), GuideShown::NotText);
    EXPECT_EQ(ShowGuide(QByteArray("text\0more", 9), view), GuideShown::NotText);
    EXPECT_EQ(view.toPlainText(), "before");
    EXPECT_EQ(ShowGuide(QByteArray("{\\rtf1 a\0b}", 11), view), GuideShown::Whole);
    EXPECT_EQ(view.toPlainText(), "ab");
}

// A plain text line far longer than any real one goes on in further blocks, as a long
// rich text paragraph does; ordinary lines are left as they are.
TEST(GuideFile, LongPlainLinesGoOnInFurtherBlocks) {
    QByteArray words;
    for (int i = 0; i < 8000; ++i) words += "word ";
    QTextEdit view;
    ASSERT_EQ(ShowGuide("first line\n" + words + "\nlast", view), GuideShown::Whole);
    const QTextDocument& doc = *view.document();
    ASSERT_EQ(doc.blockCount(), 5);
    EXPECT_EQ(doc.firstBlock().text(), "first line");
    EXPECT_EQ(doc.firstBlock().next().text().size(), LongWordBreaker::MaxLineChars + 1)
        << "split after the space that reaches the limit";
    EXPECT_EQ(doc.lastBlock().text(), "last");
    EXPECT_EQ(view.toPlainText().remove('\n'), "first line" + QString(words) + "last");

    // Without a space, the zero-width spaces of a long word are its places to break.
    ASSERT_EQ(ShowGuide(QByteArray(40000, 'a'), view), GuideShown::Whole);
    EXPECT_EQ(doc.blockCount(), 3);
    EXPECT_EQ(view.toPlainText().remove('\n').remove(QChar(LongWordBreaker::BreakChar)),
              QString(40000, 'a'));
}

QByteArray Repeated(const QByteArray& head, const QByteArray& unit, int times,
                    const QByteArray& tail = "}") {
    QByteArray bytes = head;
    bytes.reserve(head.size() + unit.size() * times + tail.size());
    for (int i = 0; i < times; ++i) bytes += unit;
    return bytes + tail;
}

// Qt's layout never finishes a document taller than 8,388,607 pixels, and every line
// costs time to build: a guide of too many lines, or of lines too tall, shows its start
// only, whether its lines are paragraphs or line breaks, plain or rich.
TEST(GuideFile, TextBeyondWhatTheViewTakesIsLeftOut) {
    const QByteArray rtf = "{\\rtf1\\ansi ";
    const struct {
        const char* name;
        QByteArray bytes;
        const char* start;
        bool layOut;  // small enough to lay out here at the narrowest width
    } cases[] = {
        {"empty lines", Repeated("", "\n", 1'000'000, ""), "", false},
        {"CR line ends", Repeated("x", "\r", 300'000, ""), "x", false},
        {"short lines", Repeated("", "ab\n", 300'000, ""), "ab\nab\n", false},
        {"empty paragraphs", Repeated(rtf, "\\par", 300'000), "", false},
        {"line breaks", Repeated(rtf, "a\\line ", 300'000), "a\na\n", false},
        {"table rows", Repeated(rtf, "\\row ", 300'000), "", false},
        {"huge letters", Repeated(rtf + "\\fs3276 ", "x\\par ", 5'000), "x\nx\n", true},
        {"huge spacing", Repeated(rtf + "\\sb31680 ", "\\par ", 5'000), "", true},
        {"tabs", Repeated(rtf, "\\tab", 1'000'000), "\t\t", false},
    };
    for (const auto& c : cases) {
        QTextEdit view;
        EXPECT_EQ(ShowGuide(c.bytes, view), GuideShown::Cut) << c.name;
        QTextDocument& doc = *view.document();
        EXPECT_LE(doc.blockCount(), GuideHeight::MaxLines) << c.name;
        EXPECT_LE(doc.lineCount(), GuideHeight::MaxLines) << c.name;
        EXPECT_TRUE(doc.toPlainText().startsWith(QString::fromUtf8(c.start))) << c.name;
        if (!c.layOut) continue;
        doc.setTextWidth(GuideHeight::NarrowestText);
        EXPECT_LT(doc.size().height(), 8'388'607) << c.name;
    }
}

// A long guide of ordinary text is shown whole.
TEST(GuideFile, LongOrdinaryGuidesAreShownWhole) {
    const QByteArray line = "Drag the end of a line to move it; hold Ctrl to move the whole line.";
    QTextEdit view;
    EXPECT_EQ(ShowGuide(Repeated("", line + "\n", 20'000, "end"), view), GuideShown::Whole);
    EXPECT_EQ(view.document()->blockCount(), 20'001);
    EXPECT_EQ(ShowGuide(Repeated("{\\rtf1\\ansi ", "{\\b Step} " + line + "\\par\n", 20'000), view),
              GuideShown::Whole);
    EXPECT_EQ(view.document()->blockCount(), 20'001);
}

}  // namespace
