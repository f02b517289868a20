#include "guide_file.h"

#include <gtest/gtest.h>

#include <QIODevice>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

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
    EXPECT_FALSE(ShowGuide(QByteArray(64 * 1024, '\0'), view));
    EXPECT_FALSE(ShowGuide(QByteArray("text\0more", 9), view));
    EXPECT_EQ(view.toPlainText(), "before");
    EXPECT_TRUE(ShowGuide(QByteArray("{\\rtf1 a\0b}", 11), view));
    EXPECT_EQ(view.toPlainText(), "ab");
}

// A plain text line far longer than any real one goes on in further blocks, as a long
// rich text paragraph does; ordinary lines are left as they are.
TEST(GuideFile, LongPlainLinesGoOnInFurtherBlocks) {
    QByteArray words;
    for (int i = 0; i < 8000; ++i) words += "word ";
    QTextEdit view;
    ASSERT_TRUE(ShowGuide("first line\n" + words + "\nlast", view));
    const QTextDocument& doc = *view.document();
    ASSERT_EQ(doc.blockCount(), 5);
    EXPECT_EQ(doc.firstBlock().text(), "first line");
    EXPECT_EQ(doc.firstBlock().next().text().size(), LongWordBreaker::MaxLineChars + 1)
        << "split after the space that reaches the limit";
    EXPECT_EQ(doc.lastBlock().text(), "last");
    EXPECT_EQ(view.toPlainText().remove('\n'), "first line" + QString(words) + "last");

    // Without a space, the zero-width spaces of a long word are its places to break.
    ASSERT_TRUE(ShowGuide(QByteArray(40000, 'a'), view));
    EXPECT_EQ(doc.blockCount(), 3);
    EXPECT_EQ(view.toPlainText().remove('\n').remove(QChar(LongWordBreaker::BreakChar)),
              QString(40000, 'a'));
}

}  // namespace
