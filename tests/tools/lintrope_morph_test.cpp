/*
 * Runs the lintrope-morph program as a child process on small generated pictures and compares its
 * exit codes, error text and written frames with what is expected. The fixture puts two pictures
 * and a template of two line pairs into a temporary folder before a test starts. Expected frames
 * are computed in this process with the same library functions for moments, warps and dissolves.
 * The tests therefore check how the tool combines these steps, not the warp arithmetic itself.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include "bmp_builder.h"
#include "dissolve.h"
#include "line_moments.h"
#include "picture_file.h"
#include "picture_warp.h"
#include "template_file.h"

namespace {

struct MorphRun {
    int exitCode = -1;
    QString err;
};

// Waits up to 60 seconds. A timeout marks the test as failed but still returns, so the caller's
// own checks run too.
MorphRun Morph(const QStringList& args) {
    QProcess tool;
    tool.start(LINTROPE_MORPH_BIN, args);
    EXPECT_TRUE(tool.waitForFinished(60000));
    return {tool.exitCode(), QString::fromLocal8Bit(tool.readAllStandardError())};
}

LinePair Pair(Vector2D sp, Vector2D sq, Vector2D tp, Vector2D tq, int n) {
    return {FeatureLine(n, ViewId::Source, sp, sq, 0xFF, PenSolid),
            FeatureLine(n, ViewId::Target, tp, tq, 0xFF, PenSolid)};
}

// The seed shifts red and green, and the mask wraps them into a byte: at x = 69 with seed 90, red
// is 207 + 90 = 297, stored as 41. Blue is the same in both pictures.
QImage Picture(int seed) {
    QImage image(70, 50, QImage::Format_RGB32);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 70; ++x)
            image.setPixel(x, y,
                           qRgb((x * 3 + seed) & 0xFF, (y * 5 + seed * 2) & 0xFF, (x ^ y) & 0xFF));
    return image;
}

class MorphTool : public testing::Test {
protected:
    QTemporaryDir dir;
    TemplateData stored;
    QImage first = Picture(0), second = Picture(90);

    void SetUp() override {
        ASSERT_TRUE(SavePicture(Path("a.png"), first, PictureFormat::Png, -1));
        ASSERT_TRUE(SavePicture(Path("b.png"), second, PictureFormat::Png, -1));
        stored.area = {70, 50};
        stored.fixBorders = 1;
        stored.pairs = {Pair({10, 10}, {30, 20}, {14, 8}, {36, 24}, 0),
                        Pair({50, 5}, {52, 40}, {46, 6}, {58, 42}, 1)};
        ASSERT_TRUE(WriteTemplateFile(Path("t.wtp"), stored));
    }
    QString Path(const QString& name) const { return dir.filePath(name); }
    QImage Load(const QString& name) const {
        QImage image;
        EXPECT_EQ(LoadPictureFile(Path(name), image).status, BitmapStatus::Ok)
            << name.toStdString();
        return image;
    }
};

// A frame is the integer dissolve of the first picture warped from the source lines and
// the second from the target lines, both to the lines of the moment.
TEST_F(MorphTool, AFrameDissolvesTheTwoWarps) {
    const double t = 0.3;
    ASSERT_EQ(
        Morph({"-q", "--t", "0.3", Path("t.wtp"), Path("a.png"), Path("b.png"), Path("m.png")})
            .exitCode,
        0);
    // PairsAt gives pairs that lead from the stored source lines to the lines of the moment, which
    // suits the first picture. The second needs the same destination but starts from the stored
    // target lines, so its pairs are put together by hand.
    std::vector<LinePair> moment(2), fromTargets(2);
    PairsAt(stored.pairs.data(), 2, t, LineMotion::Endpoints, moment.data());
    for (int i = 0; i < 2; ++i) fromTargets[i] = {stored.pairs[i].target, moment[i].target};
    // The warp overwrites its picture, and the untouched originals are needed below for the end
    // frames.
    QImage w0 = first.copy(), w1 = second.copy();
    WarpPictureInPlace(w0, moment.data(), 2, {70, 50}, {0.001, 2, 0.5}, true, {});
    WarpPictureInPlace(w1, fromTargets.data(), 2, {70, 50}, {0.001, 2, 0.5}, true, {});
    const QImage got = Load("m.png");
    // Counting the differing pixels gives one failure instead of up to 3500. The masks drop the
    // alpha byte.
    int wrong = 0;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 70; ++x)
            wrong += (got.pixel(x, y) & 0xFFFFFF) != DissolveColor(w0.pixel(x, y) & 0xFFFFFF,
                                                                   w1.pixel(x, y) & 0xFFFFFF,
                                                                   DissolveWeight(t));
    EXPECT_EQ(wrong, 0);

    // Frame k of a sequence is that moment; the ends can be the pictures themselves.
    ASSERT_EQ(Morph({"-q", "--frames", "11", "--exact-ends", Path("t.wtp"), Path("a.png"),
                     Path("b.png"), Path("f%02d.png")})
                  .exitCode,
              0);
    EXPECT_EQ(QDir(dir.path()).entryList({"f*.png"}).size(), 11);
    // Eleven frames split the way from 0 to 1 into ten steps, so frame 3 is t = 0.3, the moment
    // rendered above.
    EXPECT_EQ(Load("f03.png"), got);
    EXPECT_EQ(Load("f00.png"), first);
    EXPECT_EQ(Load("f10.png"), second);
}

// A picture morphed with itself along lines that do not move is that warp at every moment.
TEST_F(MorphTool, APictureWithItselfIsItsWarp) {
    // With equal lines the moment does not depend on t, and a dissolve of two equal warps changes
    // nothing. Without --exact-ends the first and last frames are warps as well.
    for (LinePair& pair : stored.pairs) pair.target = pair.source;
    ASSERT_TRUE(WriteTemplateFile(Path("still.wtp"), stored));
    ASSERT_EQ(Morph({"-q", "--frames", "3", Path("still.wtp"), Path("a.png"), Path("a.png"),
                     Path("s%d.png")})
                  .exitCode,
              0);
    QImage warped = first.copy();
    WarpPictureInPlace(warped, stored.pairs.data(), 2, {70, 50}, {0.001, 2, 0.5}, true, {});
    for (const char* frame : {"s0.png", "s1.png", "s2.png"})
        EXPECT_EQ(Load(frame), warped) << frame;
}

TEST_F(MorphTool, PicturesOfTwoSizesAreRefused) {
    ASSERT_TRUE(SavePicture(Path("small.png"), first.copy(0, 0, 60, 50), PictureFormat::Png, -1));
    const MorphRun run = Morph({Path("t.wtp"), Path("a.png"), Path("small.png"), Path("m.png")});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, Path("a.png") + " is 70x50 and " + Path("small.png") +
                           " is 60x50: a morph needs pictures of one size.\n");
    EXPECT_FALSE(QFile::exists(Path("m.png")));
    // A wrong count of names is a usage error, exit code 1, unlike the 2 for pictures that do not
    // fit together.
    const MorphRun usage = Morph({Path("t.wtp"), Path("a.png"), Path("m.png")});
    EXPECT_EQ(usage.exitCode, 1);
    EXPECT_TRUE(usage.err.startsWith(
        "lintrope-morph: expected TEMPLATE INPUT0 INPUT1 OUTPUT, got 3 file names\n"));
}

}  // namespace
