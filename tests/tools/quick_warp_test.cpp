// The start's own bitmap warp against the program proper: the same file to the byte
// where it runs, and nothing written where it hands the run over.
#include "quick_warp.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "template_file.h"

namespace {

// Both lines of a pair carry the same number and differ only in their end points: the first runs
// from sp to sq, the second from tp to tq.
LinePair Pair(Vector2D sp, Vector2D sq, Vector2D tp, Vector2D tq, int n) {
    return {FeatureLine(n, ViewId::None, sp, sq, 0xFF, PenSolid),
            FeatureLine(n, ViewId::None, tp, tq, 0xFF, PenSolid)};
}

// Pairs that pull a picture's work area about, scaled to its size.
TemplateData Drawn(WorkArea area, bool fixBorders, bool singular = false) {
    TemplateData data;
    data.area = area;
    data.fixBorders = fixBorders;
    const double w = area.width, h = area.height;
    // The end points are fractions of the area, so they stay inside it at any size. For 450 x 520
    // the first pair's first line runs from (90, 104) to (315, 156), and its partner from (112.5,
    // 156) to (337.5, 130).
    data.pairs = {
        Pair({0.2 * w, 0.2 * h}, {0.7 * w, 0.3 * h}, {0.25 * w, 0.3 * h}, {0.75 * w, 0.25 * h}, 0),
        Pair({0.5 * w, 0.4 * h}, {0.5 * w, 0.9 * h}, {0.4 * w, 0.45 * h}, {0.6 * w, 0.85 * h}, 1)};
    // The first line of this pair starts and ends at (3, 3), so it has no length and no direction,
    // while its partner has both.
    if (singular) data.pairs.push_back(Pair({3, 3}, {3, 3}, {5, 5}, {9, 9}, 2));
    return data;
}

// Rows of 24 or 32-bit pixels, padded, with colours that differ in every channel.
QByteArray Rows(int width, int height, int bits) {
    QByteArray rows;
    // Bits are rounded up to whole groups of 32, because a BMP row takes a multiple of four bytes.
    // At 97 pixels of 24 bits, (2328 + 31) / 32 * 4 gives 292 bytes for 291 of pixels, so one byte
    // is padding.
    const int rowBytes = (width * bits + 31) / 32 * 4;
    for (int y = 0; y < height; ++y) {
        QByteArray row;
        for (int x = 0; x < width; ++x) {
            // The cast keeps the low byte, so the pattern wraps instead of running out of range:
            // at x = 40, y = 0 the value 280 becomes 24.
            row.append(char(x * 7 + y));
            row.append(char(y * 5 ^ x));
            row.append(char((x + y) * 3));
            // The fourth byte is neither 0 nor 255, so a copy of it into the output would differ
            // from either usual filler.
            if (bits == 32) row.append(char(0x5A));
        }
        row.resize(rowBytes, '\0');
        rows += row;
    }
    return rows;
}

QByteArray Bitmap(int width, int height, int bits, bool topDown = false) {
    bmp::Spec spec;
    spec.width = width;
    // A negative height marks a BMP whose first stored row is the top one. The row bytes are the
    // same in both cases, so only this sign decides which way up the picture is read.
    spec.height = topDown ? -height : height;
    spec.bits = bits;
    spec.pixelData = Rows(width, height, bits);
    return bmp::Build(spec);
}

// An 8-bit run-length picture: runs of palette colours, row by row.
QByteArray RunLengthBitmap(int width, int height) {
    bmp::Spec spec;
    spec.width = width;
    spec.height = height;
    spec.bits = 8;
    // Compression 1 in a BMP header is run-length coding of 8-bit pixels.
    spec.compression = 1;
    // The multiplication binds before the exclusive or, so entry 1 is 0x101010 ^ 0xA05000 =
    // 0xB04010. The constant only flips bits, so the 16 entries stay distinct.
    for (int i = 0; i < 16; ++i) spec.palette.push_back(0x101010u * i ^ 0x00A05000u);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; x += 10) {
            // A run is a count byte and then a palette index. The last run of a row takes what is
            // left: a width of 123 gives twelve runs of 10 and one of 3, so no row overruns its
            // width.
            spec.pixelData.append(char(std::min(10, width - x)));
            spec.pixelData.append(char((x / 10 + y) % 16));
        }
        // A zero count is an escape: 0, 0 ends the row, and 0, 1 after the last row ends the
        // bitmap.
        spec.pixelData.append('\0').append('\0');
    }
    spec.pixelData.append('\0').append('\1');
    return bmp::Build(spec);
}

class QuickWarpRun : public testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so each starts with an empty folder, which is
    // deleted with its contents afterwards.
    QTemporaryDir dir;

    std::string Path(const char* name) const { return dir.filePath(name).toStdString(); }
    // A failed ASSERT here leaves only this function; the test that called it is marked as failed
    // but goes on.
    void Put(const char* name, const QByteArray& bytes) const {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    // A file that cannot be read comes back as empty bytes, the same as an empty file, so a caller
    // that compares two results must first make sure that one of them has content.
    QByteArray Get(const char* name) const {
        QFile file(dir.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The words are taken by value to give the callee writable strings, as a real argv has. The
    // program name goes in first, because an insertion can move the strings and leave earlier
    // pointers dangling. The closing null pointer is not part of the count.
    QuickRun Quick(std::vector<std::string> words) const {
        words.insert(words.begin(), "lintrope-warp");
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        return QuickWarp(static_cast<int>(words.size()), argv.data());
    }
    struct Outcome {
        int status = -1;
        QByteArray err;
    };
    // The exit status and standard error are collected once the program has ended. One that runs
    // longer than 60 seconds fails the test at this check.
    static Outcome Run(const char* program, const QStringList& args) {
        QProcess tool;
        tool.start(program, args);
        EXPECT_TRUE(tool.waitForFinished(60000));
        return {tool.exitCode(), tool.readAllStandardError()};
    }
    // The program proper, never the start.
    int Proper(const QStringList& args) const {
        return Run(LINTROPE_WARP_PROGRAM_BIN, args).status;
    }
};

TEST_F(QuickWarpRun, WritesTheProgramPropersFileToTheByte) {
    struct Case {
        const char* what;
        QByteArray picture;
        WorkArea area;
        bool fixBorders;
    };
    // The cases vary pixel depth, row order, padding and the border setting. The third keeps a
    // template area of 450 x 520 although its picture is 500 x 600, so picture and work area
    // differ in size there.
    const Case cases[] = {
        {"24 bits, the view's size", Bitmap(450, 520, 24), {450, 520}, false},
        {"24 bits, an odd width with padded rows", Bitmap(97, 61, 24), {97, 61}, true},
        {"32 bits top-down, larger than the view", Bitmap(500, 600, 32, true), {450, 520}, true},
        {"8-bit run-length", RunLengthBitmap(123, 45), {123, 45}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put("in.bmp", c.picture);
        ASSERT_TRUE(WriteTemplateFile(dir.filePath("t.wtp"), Drawn(c.area, c.fixBorders)));
        // The capital extension shows that the start takes .BMP as well as .bmp. From the second
        // case on, the output already exists, so replacing a file is covered too.
        ASSERT_EQ(Quick({"-q", Path("t.wtp"), Path("in.bmp"), Path("quick.BMP")}), QuickRun::Done);
        ASSERT_EQ(Proper({"-q", dir.filePath("t.wtp"), dir.filePath("in.bmp"),
                          dir.filePath("proper.bmp")}),
                  0);
        const QByteArray quick = Get("quick.BMP"), proper = Get("proper.bmp");
        // Without this check two unreadable files would both come back empty and count as equal.
        ASSERT_FALSE(proper.isEmpty());
        // Comparing inside EXPECT_TRUE keeps a failure short: EXPECT_EQ would print the bytes of
        // both files, over 700,000 each at 450 x 520.
        EXPECT_TRUE(quick == proper) << quick.size() << " bytes against " << proper.size();
    }
}

TEST_F(QuickWarpRun, HandsOverEveryOtherRunWithNothingWritten) {
    Put("in.bmp", Bitmap(60, 40, 24));
    Put("in.txt", "BM is not enough of a bitmap");
    ASSERT_TRUE(WriteTemplateFile(dir.filePath("t.wtp"), Drawn({60, 40}, false)));
    // One column wider than the picture, so this template does not fit in.bmp.
    ASSERT_TRUE(WriteTemplateFile(dir.filePath("other.wtp"), Drawn({61, 40}, false)));
    ASSERT_TRUE(WriteTemplateFile(dir.filePath("singular.wtp"), Drawn({60, 40}, false, true)));
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
    // The link dangles: its target is looked up in the link's own folder and does not exist.
    // Writing through it would create elsewhere.bmp, which the loop looks for after each case.
    ASSERT_EQ(::symlink("elsewhere.bmp", Path("link.bmp").c_str()), 0);
    const std::string t = Path("t.wtp"), in = Path("in.bmp"), out = Path("out.bmp");
    struct Case {
        const char* what;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"another option", {"-q", "--fit", t, in, out}},
        {"a short option after the operands", {t, in, out, "-a", "2"}},
        {"standard output", {"-q", t, in, "-"}},
        {"another format", {"-q", t, in, Path("out.png")}},
        {"no extension", {"-q", t, in, Path("out")}},
        {"two operands", {"-q", t, in}},
        {"a template of another size", {"-q", Path("other.wtp"), in, out}},
        {"a singular pair", {"-q", Path("singular.wtp"), in, out}},
        {"not a bitmap", {"-q", t, Path("in.txt"), out}},
        {"no input", {"-q", t, Path("none.bmp"), out}},
        {"an input that is a FIFO", {"-q", t, Path("fifo"), out}},
        {"an output that is a link", {"-q", t, in, Path("link.bmp")}},
        {"an output in no folder", {"-q", t, in, Path("none/out.bmp")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Quick(c.words), QuickRun::HandOver);
        // The output name is shared by most cases, so it is looked for after each one; a file
        // written by one case is then reported under that case's trace.
        EXPECT_NE(::access(out.c_str(), F_OK), 0);
        EXPECT_NE(::access(Path("elsewhere.bmp").c_str(), F_OK), 0);
    }
    // Nothing but the files made above: no temporary file is left behind.
    EXPECT_EQ(QDir(dir.path())
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                  .size(),
              7);
}

// The start as a user runs it, beside the program proper: the same words and status
// where the start warps, and where it hands over.
TEST_F(QuickWarpRun, SaysWhatTheProgramProperSays) {
    Put("in.bmp", Bitmap(60, 40, 24));
    ASSERT_TRUE(WriteTemplateFile(dir.filePath("t.wtp"), Drawn({60, 40}, false)));
    ASSERT_TRUE(WriteTemplateFile(dir.filePath("other.wtp"), Drawn({61, 40}, false)));
    const QString in = dir.filePath("in.bmp");
    // The first template fits the 60 x 40 picture; the second is made for 61 x 40, which the start
    // hands over.
    for (const QString& tmpl : {dir.filePath("t.wtp"), dir.filePath("other.wtp")}) {
        SCOPED_TRACE(tmpl.toStdString());
        Outcome start = Run(LINTROPE_WARP_BIN, {tmpl, in, dir.filePath("start.bmp")});
        Outcome proper = Run(LINTROPE_WARP_PROGRAM_BIN, {tmpl, in, dir.filePath("proper.bmp")});
        EXPECT_EQ(start.status, proper.status);
        // The two runs write to different names, so each name is replaced by the same word before
        // the messages are compared. The replacement changes the byte array in place, which is why
        // the outcomes are not const.
        EXPECT_EQ(start.err.replace("start.bmp", "OUT"), proper.err.replace("proper.bmp", "OUT"));
        EXPECT_TRUE(Get("start.bmp") == Get("proper.bmp"));
    }
}

// A FIFO is left to the program proper unopened: opening it would wake a writer that
// waits for a reader, and the program proper would then find no one writing.
TEST_F(QuickWarpRun, LeavesAFifoUnopened) {
    Put("in.bmp", Bitmap(60, 40, 24));
    ASSERT_TRUE(WriteTemplateFile(dir.filePath("t.wtp"), Drawn({60, 40}, false)));
    const std::string fifo = Path("fifo"), out = Path("out.bmp");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Without IN_NONBLOCK the read at the end would wait for ever when nothing has opened the
    // FIFO, which is the result hoped for.
    const int opens = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(opens, 0);
    ASSERT_GE(::inotify_add_watch(opens, fifo.c_str(), IN_OPEN), 0);
    EXPECT_EQ(Quick({"-q", Path("t.wtp"), fifo, out}), QuickRun::HandOver);
    // The FIFO stands in for the template here and for the picture above, so both inputs are
    // covered by the one watch.
    EXPECT_EQ(Quick({"-q", fifo, Path("in.bmp"), out}), QuickRun::HandOver);
    char event[256];
    // With no event queued the read fails at once and returns -1. A watch on a single file reports
    // events without a name, so 256 bytes hold at least one, and an open would give a positive
    // count.
    EXPECT_LT(::read(opens, event, sizeof event), 0) << "the FIFO was opened";
    ::close(opens);
}

}  // namespace
