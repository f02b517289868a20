#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>

#include "bitmap_file.h"
#include "bmp_builder.h"
#include "picture_warp.h"
#include "template_file.h"

namespace {

struct Outcome {
    int exitCode = -1;
    QString out, err;
};

Outcome RunTool(const QStringList& args, std::function<void()> childSetup = {}) {
    QProcess tool;
    if (childSetup) tool.setChildProcessModifier(childSetup);
    tool.start(LINTROPE_WARP_BIN, args);
    tool.closeWriteChannel();
    EXPECT_TRUE(tool.waitForFinished(60000));
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
    return {tool.exitCode(), QString::fromLocal8Bit(tool.readAllStandardOutput()),
            QString::fromLocal8Bit(tool.readAllStandardError())};
}

LinePair Pair(Vector2D sp, Vector2D sq, Vector2D tp, Vector2D tq, int n) {
    return {FeatureLine(n, ViewId::None, sp, sq, 0xFF, PenSolid),
            FeatureLine(n, ViewId::None, tp, tq, 0xFF, PenSolid)};
}

class WarpTool : public testing::Test {
protected:
    QTemporaryDir dir;
    QImage picture{80, 60, QImage::Format_RGB32};
    TemplateData stored;

    void SetUp() override {
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 80; ++x) picture.setPixel(x, y, qRgb(x * 3, y * 4, (x ^ y) * 2));
        ASSERT_TRUE(SaveBitmapFile(Path("in.bmp"), picture));
        stored.area = {80, 60};
        stored.fixBorders = 1;
        stored.pairs = {Pair({10, 10}, {40, 30}, {14, 8}, {45, 33}, 0),
                        Pair({60, 5}, {62, 50}, {57, 6}, {66, 52}, 1)};
        ASSERT_TRUE(WriteTemplateFile(Path("t.wtp"), stored));
    }
    QString Path(const char* name) const { return dir.filePath(name); }

    QImage Expected(const WarpParams& params, bool fixBorders) const {
        QImage target = picture;
        WarpPicture(picture, target, stored.pairs.data(), static_cast<int>(stored.pairs.size()),
                    stored.area, params, fixBorders, {});
        return target;
    }
    QImage Output() const {
        QImage out;
        EXPECT_EQ(LoadBitmapFile(Path("out.bmp"), out).status, BitmapStatus::Ok);
        return out;
    }
};

TEST_F(WarpTool, WarpsAsTheWindowWould) {
    const Outcome run = RunTool({Path("t.wtp"), Path("in.bmp"), Path("out.bmp")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "Done.\n") << "no progress bar when standard error is not a terminal";
    EXPECT_EQ(Output(), Expected({0.001, 2, 0.5}, true));
}

TEST_F(WarpTool, OptionsOverrideParametersAndBorders) {
    const Outcome off = RunTool({"-q", "--no-fix-borders", "-a", "1,5", "-b", "1.5", "-p", "-.5",
                                 Path("t.wtp"), Path("in.bmp"), Path("out.bmp")});
    EXPECT_EQ(off.exitCode, 0);
    EXPECT_EQ(Output(), Expected({15, 1.5, -0.5}, false));

    stored.fixBorders = 0;
    ASSERT_TRUE(WriteTemplateFile(Path("t.wtp"), stored));
    const Outcome on = RunTool({"--fix-borders", Path("t.wtp"), Path("in.bmp"), Path("out.bmp")});
    EXPECT_EQ(on.exitCode, 0);
    EXPECT_EQ(Output(), Expected({0.001, 2, 0.5}, true));
}

TEST_F(WarpTool, SingularPairsAreReported) {
    stored.pairs.push_back(Pair({3, 3}, {9, 9}, {5, 5}, {5, 5}, 2));
    ASSERT_TRUE(WriteTemplateFile(Path("t.wtp"), stored));
    const Outcome run = RunTool({Path("t.wtp"), Path("in.bmp"), Path("out.bmp")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "Done with singular pairs.\n");
}

TEST_F(WarpTool, RefusedInputsSayWhyAndWriteNothing) {
    TemplateData singular = stored;
    singular.pairs = {Pair({3, 3}, {9, 9}, {5, 5}, {5, 5}, 0)};
    ASSERT_TRUE(WriteTemplateFile(Path("singular.wtp"), singular));
    TemplateData empty = stored;
    empty.pairs.clear();
    ASSERT_TRUE(WriteTemplateFile(Path("empty.wtp"), empty));
    TemplateData large = stored;
    large.area = {450, 520};
    ASSERT_TRUE(WriteTemplateFile(Path("large.wtp"), large));
    ASSERT_TRUE(bmp::Write(Path("junk.wtp"), "WRP_TEMX and more"));
    ASSERT_TRUE(bmp::Write(Path("junk.bmp"), "GIF89a, not a bitmap"));
    const QByteArray whole = bmp::Read(Path("in.bmp"));
    ASSERT_TRUE(bmp::Write(Path("cut.bmp"), whole.left(whole.size() - 100)));

    const struct {
        QStringList args;
        QString message;
    } cases[] = {
        {{Path("singular.wtp"), Path("in.bmp")}, "All pairs are singular."},
        {{Path("empty.wtp"), Path("in.bmp")}, "All pairs are singular."},
        {{Path("large.wtp"), Path("in.bmp")}, "Incompatible image dimensions."},
        {{Path("missing.wtp"), Path("in.bmp")}, "Could not open the warping template."},
        {{Path("junk.wtp"), Path("in.bmp")}, "Invalid warping template file."},
        {{Path("t.wtp"), Path("junk.bmp")}, "Invalid picture file."},
        {{Path("t.wtp"), Path("cut.bmp")}, Path("cut.bmp") + ": The file ends early."},
        {{"-a", "0", Path("t.wtp"), Path("in.bmp")}, "The parameter 'a' must be >0."},
        {{"-a", "-", Path("t.wtp"), Path("in.bmp")}, "The parameter 'a' must be >0."},
        {{"-a", "1e999", Path("t.wtp"), Path("in.bmp")}, "The parameter 'a' is out of range."},
        {{"-b", "-1e400", Path("t.wtp"), Path("in.bmp")}, "The parameter 'b' is out of range."},
        {{"-p", "1e99999999999", Path("t.wtp"), Path("in.bmp")},
         "The parameter 'p' is out of range."},
    };
    for (const auto& c : cases) {
        const Outcome run = RunTool(c.args + QStringList{Path("out.bmp")});
        EXPECT_EQ(run.exitCode, 2) << c.message.toStdString();
        EXPECT_EQ(run.err, c.message + "\n");
        EXPECT_FALSE(QFile::exists(Path("out.bmp"))) << c.message.toStdString();
    }

    const Outcome missing = RunTool({Path("t.wtp"), Path("none.bmp"), Path("out.bmp")});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(missing.err.contains(Path("none.bmp"))) << missing.err.toStdString();
    EXPECT_TRUE(missing.err.contains("No such file")) << missing.err.toStdString();
}

TEST_F(WarpTool, OutputThatCannotBeWrittenLeavesTheOldFile) {
    const Outcome noDir = RunTool({Path("t.wtp"), Path("in.bmp"), Path("no/dir/out.bmp")});
    EXPECT_EQ(noDir.exitCode, 3);
    EXPECT_TRUE(noDir.err.startsWith("Could not save image.\n")) << noDir.err.toStdString();

    ASSERT_TRUE(bmp::Write(Path("out.bmp"), "the old result"));
    const Outcome full = RunTool({Path("t.wtp"), Path("in.bmp"), Path("out.bmp")}, [] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit small{2000, 2000};
        setrlimit(RLIMIT_FSIZE, &small);
    });
    EXPECT_EQ(full.exitCode, 3);
    EXPECT_EQ(bmp::Read(Path("out.bmp")), QByteArray("the old result"));
}

TEST(WarpToolUsage, BadCommandLinesShowTheUsage) {
    const QStringList bad[] = {
        {}, {"a", "b"}, {"a", "b", "c", "d"}, {"-x", "a", "b", "c"}, {"a", "b", "c", "-a"}};
    for (const QStringList& args : bad) {
        const Outcome run = RunTool(args);
        EXPECT_EQ(run.exitCode, 1) << args.join(' ').toStdString();
        EXPECT_TRUE(run.err.startsWith("usage: lintrope-warp")) << args.join(' ').toStdString();
        EXPECT_EQ(run.out, "") << args.join(' ').toStdString();
    }
    // Asked for, the usage is the answer: on standard output, and the run succeeded.
    for (const char* ask : {"--help", "-h"}) {
        const Outcome help = RunTool({ask, "a", "b", "c"});
        EXPECT_EQ(help.exitCode, 0) << ask;
        EXPECT_TRUE(help.out.startsWith("usage: lintrope-warp")) << ask;
        EXPECT_TRUE(help.out.contains("--help")) << ask;
        EXPECT_EQ(help.err, "") << ask;
    }
    const Outcome version = RunTool({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "lintrope-warp 0.1.1.1\n");
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
