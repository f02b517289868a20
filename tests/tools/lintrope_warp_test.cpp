/*
 * Runs the lintrope-warp program as a separate process and checks its exit code, its two output
 * streams and the files it leaves. A fixture writes a small picture and a template into a fresh
 * temporary directory, the tool is run on those paths, and the result is compared with the same
 * warp computed in this process by WarpPicture, or with the bytes of another run. In the
 * expectations, exit code 0 is success, 1 a command line that is wrong in itself, 2 an input or
 * parameter that is refused, and 3 an output that cannot be written. Expected images are built
 * from the pairs held in memory, so a test that edits them must write the template again before
 * the tool can see the change.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <map>

#include "bitmap_file.h"
#include "bmp_builder.h"
#include "line_scale.h"
#include "picture_file.h"
#include "picture_warp.h"
#include "template_file.h"

namespace {

// The exit code starts at -1, a value no case here expects, so a default-made outcome cannot pass
// for a successful run.
struct Outcome {
    int exitCode = -1;
    QString out, err;
};

// Blocks until the tool ends, for at most 60 seconds, and captures both streams through pipes,
// which is why the tool never sees a terminal here. The checks are EXPECT because ASSERT returns
// without a value and cannot be used in a function that returns one; after a failed check the
// outcome is still returned. childSetup, if given, runs in the child process just before the tool
// is executed, so what it changes does not touch the test process.
Outcome RunTool(const QStringList& args, std::function<void()> childSetup = {}) {
    QProcess tool;
    if (childSetup) tool.setChildProcessModifier(childSetup);
    tool.start(LINTROPE_WARP_BIN, args);
    // Gives the tool end of file on standard input, so a read from it could not hang the run.
    tool.closeWriteChannel();
    EXPECT_TRUE(tool.waitForFinished(60000));
    // A crash is told apart from a chosen exit code here; without this check the exit code of a
    // crashed run would be compared as if it meant something.
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
    return {tool.exitCode(), QString::fromLocal8Bit(tool.readAllStandardOutput()),
            QString::fromLocal8Bit(tool.readAllStandardError())};
}

// Builds one line as it is in the source (sp to sq) and in the target (tp to tq). Both halves
// carry the same number n. A tp equal to tq gives a line of length zero, which is how the tests
// make a singular pair.
LinePair Pair(Vector2D sp, Vector2D sq, Vector2D tp, Vector2D tq, int n) {
    return {FeatureLine(n, ViewId::None, sp, sq, 0xFF, PenSolid),
            FeatureLine(n, ViewId::None, tp, tq, 0xFF, PenSolid)};
}

// GoogleTest makes a new fixture for each test, so edits to the members and files in the directory
// do not reach the next test. The directory is removed when the fixture is destroyed.
class WarpTool : public testing::Test {
protected:
    QTemporaryDir dir;
    QImage picture{80, 60, QImage::Format_RGB32};
    // The in-memory twin of t.wtp. The two agree after SetUp and drift apart as soon as a test
    // edits this one without writing it again.
    TemplateData stored;

    void SetUp() override {
        // The channels stay within 8 bits without wrapping: 79 * 3 = 237, 59 * 4 = 236, and x ^ y
        // is at most 127, giving 254. Neighbouring pixels differ, so a shifted pixel shows up in
        // an exact comparison.
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 80; ++x) picture.setPixel(x, y, qRgb(x * 3, y * 4, (x ^ y) * 2));
        ASSERT_TRUE(SaveBitmapFile(Path("in.bmp"), picture));
        stored.area = {80, 60};
        // This is what the tool follows when neither --fix-borders nor --no-fix-borders is given,
        // hence the true passed to Expected in the plain runs.
        stored.fixBorders = 1;
        stored.pairs = {Pair({10, 10}, {40, 30}, {14, 8}, {45, 33}, 0),
                        Pair({60, 5}, {62, 50}, {57, 6}, {66, 52}, 1)};
        ASSERT_TRUE(WriteTemplateFile(Path("t.wtp"), stored));
    }
    QString Path(const char* name) const { return dir.filePath(name); }

    // Warps with the current stored pairs and area, but takes the border setting from its argument
    // and not from stored.fixBorders. The parameters are in the order a, b, p; {0.001, 2, 0.5} are
    // the values the tool is expected to use when no option sets them.
    QImage Expected(const WarpParams& params, bool fixBorders) const {
        QImage target = picture;
        WarpPicture(picture, target, stored.pairs.data(), static_cast<int>(stored.pairs.size()),
                    stored.area, params, fixBorders, {});
        return target;
    }
    // Reads out.bmp back. A failed load is recorded and whatever image is there is returned, so
    // the comparison that follows is likely to fail as well.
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
    // The comma in "1,5" does not act as a decimal point: the expected a is 15, not 1.5. "-.5"
    // must be taken as the value of -p although it begins with a dash, and it needs no leading
    // zero.
    const Outcome off = RunTool({"-q", "--no-fix-borders", "-a", "1,5", "-b", "1.5", "-p", "-.5",
                                 Path("t.wtp"), Path("in.bmp"), Path("out.bmp")});
    EXPECT_EQ(off.exitCode, 0);
    EXPECT_EQ(Output(), Expected({15, 1.5, -0.5}, false));

    // The template now says no borders, so a result with fixed borders can come only from the
    // option. With the flag left at 1 the run would prove nothing.
    stored.fixBorders = 0;
    ASSERT_TRUE(WriteTemplateFile(Path("t.wtp"), stored));
    const Outcome on = RunTool({"--fix-borders", Path("t.wtp"), Path("in.bmp"), Path("out.bmp")});
    EXPECT_EQ(on.exitCode, 0);
    EXPECT_EQ(Output(), Expected({0.001, 2, 0.5}, true));
}

TEST_F(WarpTool, SingularPairsAreReported) {
    // The target line runs from (5, 5) to (5, 5). Two usable pairs remain, so the warp goes ahead
    // with exit code 0 and a different closing message.
    stored.pairs.push_back(Pair({3, 3}, {9, 9}, {5, 5}, {5, 5}, 2));
    ASSERT_TRUE(WriteTemplateFile(Path("t.wtp"), stored));
    const Outcome run = RunTool({Path("t.wtp"), Path("in.bmp"), Path("out.bmp")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "Done with singular pairs.\n");
}

// Every refusal must name the offending file or parameter, exit with 2 and leave no out.bmp. The
// broken inputs are made first, then each row of the table is run with the same output name added
// as the last argument.
TEST_F(WarpTool, RefusedInputsSayWhyAndWriteNothing) {
    TemplateData singular = stored;
    singular.pairs = {Pair({3, 3}, {9, 9}, {5, 5}, {5, 5}, 0)};
    ASSERT_TRUE(WriteTemplateFile(Path("singular.wtp"), singular));
    TemplateData empty = stored;
    empty.pairs.clear();
    ASSERT_TRUE(WriteTemplateFile(Path("empty.wtp"), empty));
    TemplateData large = stored;
    // The picture is 80x60, so a template drawn on 450x520 does not fit its work area, and the
    // message must quote both sizes.
    large.area = {450, 520};
    ASSERT_TRUE(WriteTemplateFile(Path("large.wtp"), large));
    ASSERT_TRUE(bmp::Write(Path("junk.wtp"), "WRP_TEMX and more"));
    TemplateData nan = stored;
    // One coordinate that is not a number, in the second pair, is enough for the whole template to
    // be refused as invalid.
    nan.pairs[1].target.q.y = std::nan("");
    ASSERT_TRUE(WriteTemplateFile(Path("nan.wtp"), nan));
    ASSERT_TRUE(bmp::Write(Path("junk.bmp"), "GIF89a, not a bitmap"));
    const QByteArray whole = bmp::Read(Path("in.bmp"));
    // Dropping the last 100 bytes leaves the headers intact and the pixel data short, so the loss
    // must be noticed while the pixels are read.
    ASSERT_TRUE(bmp::Write(Path("cut.bmp"), whole.left(whole.size() - 100)));
    ASSERT_TRUE(SavePicture(Path("whole.png"), picture, PictureFormat::Png, -1));
    const QByteArray png = bmp::Read(Path("whole.png"));
    ASSERT_TRUE(bmp::Write(Path("cut.png"), png.left(png.size() / 2)));
    // A well-formed picture that Qt can write, in a format the tool does not accept. It shows that
    // being readable by some Qt plugin is not enough.
    ASSERT_TRUE(picture.save(Path("other.ppm"), "ppm"));

    // The 20 bytes of junk.bmp are fewer than a BMP's headers need, hence the message about an
    // early end. For the parameters, 0 and a bare "-" both count as not above zero, while 1e999 is
    // beyond the largest double, about 1.8e308, and is reported as out of range instead of
    // becoming infinity.
    const struct {
        QStringList args;
        QString message;
    } cases[] = {
        {{Path("singular.wtp"), Path("in.bmp")},
         Path("singular.wtp") + ": All pairs are singular."},
        {{Path("empty.wtp"), Path("in.bmp")}, Path("empty.wtp") + ": All pairs are singular."},
        {{Path("large.wtp"), Path("in.bmp")},
         Path("large.wtp") +
             ": Incompatible image dimensions.\nIt was drawn on 450x520 and the work area is "
             "80x60; --fit scales it onto the whole picture."},
        {{Path("missing.wtp"), Path("in.bmp")},
         Path("missing.wtp") + ": Could not open the warping template."},
        {{Path("junk.wtp"), Path("in.bmp")}, Path("junk.wtp") + ": Invalid warping template file."},
        {{Path("nan.wtp"), Path("in.bmp")}, Path("nan.wtp") + ": Invalid warping template file."},
        {{Path("t.wtp"), Path("junk.bmp")}, Path("junk.bmp") + ": The file ends early."},
        {{Path("t.wtp"), Path("cut.bmp")}, Path("cut.bmp") + ": The file ends early."},
        {{Path("t.wtp"), Path("cut.png")}, Path("cut.png") + ": The file ends early."},
        {{Path("t.wtp"), Path("other.ppm")}, Path("other.ppm") + ": Invalid picture file."},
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
        EXPECT_EQ(run.err.toStdString(), (c.message + "\n").toStdString());
        // Checked inside the loop, so a file written by one case is blamed on that case and not on
        // a later one.
        EXPECT_FALSE(QFile::exists(Path("out.bmp"))) << c.message.toStdString();
    }

    // Here the fragments are looked for one by one, so the words around the file name and the
    // system's error text are free to change.
    const Outcome missing = RunTool({Path("t.wtp"), Path("none.bmp"), Path("out.bmp")});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(missing.err.contains(Path("none.bmp"))) << missing.err.toStdString();
    EXPECT_TRUE(missing.err.contains("No such file")) << missing.err.toStdString();
}

TEST_F(WarpTool, QuietSaysNothingButWarnings) {
    const Outcome quiet = RunTool({"-q", Path("t.wtp"), Path("in.bmp"), Path("out.bmp")});
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(Output(), Expected({0.001, 2, 0.5}, true));

    // A singular pair turns the closing line into a warning, and -q must let that through.
    stored.pairs.push_back(Pair({3, 3}, {9, 9}, {5, 5}, {5, 5}, 2));
    ASSERT_TRUE(WriteTemplateFile(Path("t.wtp"), stored));
    const Outcome warned = RunTool({"-q", Path("t.wtp"), Path("in.bmp"), Path("out.bmp")});
    EXPECT_EQ(warned.exitCode, 0);
    EXPECT_EQ(warned.err, "Done with singular pairs.\n");
}

// File names are bytes: names that are not UTF-8 are read and written like any other,
// and a written one keeps the permissions of the file it replaces.
TEST_F(WarpTool, NamesThatAreNotUtf8Work) {
    const QByteArray dirBytes = QFile::encodeName(dir.path());
    // A lone 0xE9 is not valid UTF-8, since it would have to start a three-byte sequence. The hex
    // escapes end where they should because neither '.' nor 's' is a hex digit.
    const QByteArray input = dirBytes + "/caf\xe9.bmp", output = dirBytes + "/r\xe9sultat.bmp";
    ASSERT_TRUE(QFile::copy(Path("in.bmp"), Path("plain.bmp")));
    // The system call takes the raw bytes; a QString name would be encoded on the way. A copy is
    // renamed so that in.bmp stays in place.
    ASSERT_EQ(::rename(QFile::encodeName(Path("plain.bmp")).constData(), input.constData()), 0);
    // Creates an empty output with mode 0600 beforehand. Under the common umask of 022 a newly
    // made file would get 0644, so finding 0600 afterwards shows that the mode was carried over.
    const int old = ::open(output.constData(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(old, 0);
    ::close(old);

    QProcess tool;
    // The relative t.wtp in the script depends on this directory. In the script, "$0" is the
    // tool's path, passed after the script text, and octal 351 is 3 * 64 + 5 * 8 + 1 = 233, the
    // byte 0xE9. exec replaces the shell, so the exit code read below is the tool's own.
    tool.setWorkingDirectory(dir.path());
    // The shell hands the tool the bytes as they are; QProcess would encode them as UTF-8.
    tool.start("/bin/sh", {"-c",
                           "exec \"$0\" t.wtp \"$(printf 'caf\\351.bmp')\" "
                           "\"$(printf 'r\\351sultat.bmp')\"",
                           LINTROPE_WARP_BIN});
    ASSERT_TRUE(tool.waitForFinished(60000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();

    struct stat written {};
    ASSERT_EQ(::stat(output.constData(), &written), 0);
    // The mask drops the file type bits of st_mode and leaves the permissions.
    EXPECT_EQ(written.st_mode & 0777, 0600u);
    QFile file;
    const int fd = ::open(output.constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // The file is opened by descriptor because its name cannot go through QString unchanged.
    // AutoCloseHandle hands the descriptor over to the QFile, so it must not be closed here too.
    ASSERT_TRUE(file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
    QImage out;
    ASSERT_TRUE(out.loadFromData(file.readAll(), "BMP"));
    // QImage counts images of different formats as different even when their pixels look the same,
    // so the loaded one is converted to the format of the fixture's picture first.
    EXPECT_EQ(out.convertToFormat(QImage::Format_RGB32), Expected({0.001, 2, 0.5}, true));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Hidden | QDir::Files).filter(".lintrope-"),
              QStringList())
        << "no temporary file is left behind";
}

// Any input format gives the pixels of the BMP of the same pixels; the output's
// extension, or -f, picks what is written.
TEST_F(WarpTool, FormatsInAndOut) {
    // One expected image serves every row of the table, because the formats there must keep the
    // pixels exactly; WebP is written at quality 100 for that reason, both as input and as output.
    const QImage expected = Expected({0.001, 2, 0.5}, true);
    ASSERT_TRUE(SavePicture(Path("in.png"), picture, PictureFormat::Png, -1));
    ASSERT_TRUE(SavePicture(Path("in.tiff"), picture, PictureFormat::Tiff, -1));
    ASSERT_TRUE(SavePicture(Path("in.webp"), picture, PictureFormat::Webp, 100));
    // The rows cover an extension in capitals, an unknown extension that falls back to BMP, -f
    // winning over a .bmp name, and a format given in capitals for a name with no extension.
    const struct {
        const char* input;
        QStringList options;
        const char* output;
        const char* writtenAs;  // Qt's name of the format the file holds
    } cases[] = {
        {"in.png", {}, "out.png", "png"},
        {"in.tiff", {}, "out.TIF", "tiff"},
        {"in.webp", {"--quality", "100"}, "out.webp", "webp"},
        {"in.bmp", {}, "out.result", "bmp"},
        {"in.png", {"-f", "png"}, "out.bmp", "png"},
        {"in.png", {"--format=TIFF"}, "out", "tiff"},
    };
    for (const auto& c : cases) {
        const QString out = Path(c.output);
        const Outcome run =
            RunTool(c.options + QStringList{"-q", Path("t.wtp"), Path(c.input), out});
        ASSERT_EQ(run.exitCode, 0) << c.input << " " << run.err.toStdString();
        QImageReader reader(out);
        // Makes the reader look at the bytes and not at the extension. Without it the out.bmp that
        // holds a PNG could be judged by its name.
        reader.setDecideFormatFromContent(true);
        EXPECT_EQ(reader.format(), QByteArray(c.writtenAs)) << c.output;
        QImage got;
        ASSERT_EQ(LoadPictureFile(out, got).status, BitmapStatus::Ok) << c.output;
        EXPECT_EQ(got, expected) << c.input << " -> " << c.output;
    }
    // Lossy output: JPEG at two qualities, the higher one closer and larger.
    for (const char* q : {"30", "95"}) {
        const Outcome run = RunTool({"-q", "--quality", q, Path("t.wtp"), Path("in.png"),
                                     dir.filePath(QString("q%1.jpg").arg(q))});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    }
    EXPECT_GT(QFileInfo(Path("q95.jpg")).size(), QFileInfo(Path("q30.jpg")).size());
}

// A photograph warped whole, and a template drawn on a small copy scaled onto it.
TEST_F(WarpTool, WholePicturesAndFittedTemplates) {
    QImage photo(160, 120, QImage::Format_RGB32);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) photo.setPixel(x, y, qRgb(x, y * 2, (x * y) & 0xFF));
    ASSERT_TRUE(SavePicture(Path("photo.png"), photo, PictureFormat::Png, -1));
    // The pairs stay as they were drawn for 80x60; only the area changes, to the photo's size, so
    // nothing has to be scaled in this first run.
    TemplateData whole = stored;
    whole.area = {160, 120};
    ASSERT_TRUE(WriteTemplateFile(Path("whole.wtp"), whole));

    // --area whole warps every pixel with the template drawn at the picture's size.
    const Outcome area =
        RunTool({"-q", "--area", "whole", Path("whole.wtp"), Path("photo.png"), Path("area.png")});
    ASSERT_EQ(area.exitCode, 0) << area.err.toStdString();
    QImage expected = photo;
    WarpPicture(photo, expected, whole.pairs.data(), 2, {160, 120}, {0.001, 2, 0.5}, true, {});
    QImage got;
    ASSERT_EQ(LoadPictureFile(Path("area.png"), got).status, BitmapStatus::Ok);
    EXPECT_EQ(got, expected);

    // --fit with a template of the picture's own size is --area whole.
    const Outcome same =
        RunTool({"-q", "--fit", Path("whole.wtp"), Path("photo.png"), Path("same.png")});
    ASSERT_EQ(same.exitCode, 0) << same.err.toStdString();
    // Whole files are compared, not just pixels, so --fit at a scale of 1 must not disturb even
    // the last digit of a coordinate in a way that shows.
    EXPECT_EQ(bmp::Read(Path("same.png")), bmp::Read(Path("area.png")));

    // The 80 x 60 template fitted onto 160 x 120: pairs and a scaled by 2.
    const Outcome fit =
        RunTool({"-q", "--fit", "-a", "0.5", Path("t.wtp"), Path("photo.png"), Path("fit.png")});
    ASSERT_EQ(fit.exitCode, 0) << fit.err.toStdString();
    TemplateData scaled = stored;
    // Repeats in this process what --fit should do. The scale is 160 / 80 = 120 / 60 = 2, and the
    // a of 0.5 on the command line becomes the 1.0 passed to WarpPicture below.
    ScalePairs(scaled.pairs.data(), 2, {80, 60}, {160, 120});
    expected = photo;
    WarpPicture(photo, expected, scaled.pairs.data(), 2, {160, 120}, {1.0, 2, 0.5}, true, {});
    ASSERT_EQ(LoadPictureFile(Path("fit.png"), got).status, BitmapStatus::Ok);
    EXPECT_EQ(got, expected);
    // --keep-a leaves a at 0.5 while the lines are still scaled, so the result must differ from
    // the run where a became 1.0.
    const Outcome keep = RunTool({"-q", "--fit", "--keep-a", "-a", "0.5", Path("t.wtp"),
                                  Path("photo.png"), Path("keep.png")});
    ASSERT_EQ(keep.exitCode, 0);
    EXPECT_NE(bmp::Read(Path("keep.png")), bmp::Read(Path("fit.png")));

    // A template scaled by lintrope-template, warped whole, is the fitted warp.
    QProcess scale;
    scale.start(LINTROPE_TEMPLATE_BIN,
                {"scale", "-q", "--to", "160x120", Path("t.wtp"), Path("scaled.wtp")});
    ASSERT_TRUE(scale.waitForFinished(60000));
    ASSERT_EQ(scale.exitCode(), 0) << scale.readAllStandardError().toStdString();
    // The scaled template holds the doubled lines, and --area whole takes a = 0.5 as given. That
    // matches keep.png, where a was left alone, and not fit.png.
    const Outcome whole2 = RunTool({"-q", "--area", "whole", "-a", "0.5", Path("scaled.wtp"),
                                    Path("photo.png"), Path("scaled.png")});
    ASSERT_EQ(whole2.exitCode, 0) << whole2.err.toStdString();
    EXPECT_EQ(bmp::Read(Path("scaled.png")), bmp::Read(Path("keep.png")));
}

TEST_F(WarpTool, FitRefusesOtherAspectRatiosUnlessStretched) {
    // QImage::scaled ignores the aspect ratio by default, so this really is 80x120. Onto it the
    // template would scale by 1 across and by 2 down, which is refused unless --stretch is given.
    ASSERT_TRUE(SavePicture(Path("tall.png"), picture.scaled(80, 120), PictureFormat::Png, -1));
    const Outcome refused = RunTool({"--fit", Path("t.wtp"), Path("tall.png"), Path("out.png")});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.err, Path("t.wtp") +
                               ": the template's 80x60 and the picture's 80x120 differ in aspect "
                               "ratio; --stretch scales the axes apart\n");
    // Must come before the stretched run, which writes the same name.
    EXPECT_FALSE(QFile::exists(Path("out.png")));
    const Outcome stretched =
        RunTool({"-q", "--fit", "--stretch", Path("t.wtp"), Path("tall.png"), Path("out.png")});
    EXPECT_EQ(stretched.exitCode, 0) << stretched.err.toStdString();
}

// A moment of the lines' way is the warp with the template of that moment.
TEST_F(WarpTool, AMomentIsTheWarpOfItsTemplate) {
    // Both ways of moving the lines go the same two routes: write the template of moment 0.3 and
    // warp with it, or ask the warp for --t 0.3 directly. The second round overwrites the files of
    // the first, so each run's exit code is asserted before the bytes are compared.
    for (const QString& lines : {QString("endpoints"), QString("polar")}) {
        QProcess lerp;
        lerp.start(LINTROPE_TEMPLATE_BIN,
                   {"lerp", "--lines", lines, Path("t.wtp"), "0.3", Path("moment.wtp")});
        ASSERT_TRUE(lerp.waitForFinished(60000));
        ASSERT_EQ(lerp.exitCode(), 0);
        ASSERT_EQ(RunTool({"-q", Path("moment.wtp"), Path("in.bmp"), Path("lerp.bmp")}).exitCode,
                  0);
        ASSERT_EQ(RunTool({"-q", "--t", "0.3", "--lines", lines, Path("t.wtp"), Path("in.bmp"),
                           Path("t.bmp")})
                      .exitCode,
                  0);
        EXPECT_EQ(bmp::Read(Path("t.bmp")), bmp::Read(Path("lerp.bmp"))) << lines.toStdString();
    }
    ASSERT_EQ(RunTool({"-q", "--t", "1", Path("t.wtp"), Path("in.bmp"), Path("out.bmp")}).exitCode,
              0);
    EXPECT_EQ(Output(), Expected({0.001, 2, 0.5}, true)) << "the last moment is the plain warp";
}

// Frame k of N is the moment k / (N - 1), whether written in a sequence, alone by its
// range, or as one moment; the last frame is the plain warp; threads change nothing.
TEST_F(WarpTool, FramesAreTheirMoments) {
    const QString pattern = Path("f_%03d.bmp");
    // Five frames stand at t = 0, 0.25, 0.5, 0.75 and 1, so f_001 must equal --t 0.25 and f_004
    // the warp without --t.
    ASSERT_EQ(RunTool({"-q", "--frames", "5", Path("t.wtp"), Path("in.bmp"), pattern}).exitCode, 0);
    QStringList written = QDir(dir.path()).entryList({"f_*.bmp"}, QDir::Files, QDir::Name);
    EXPECT_EQ(written,
              (QStringList{"f_000.bmp", "f_001.bmp", "f_002.bmp", "f_003.bmp", "f_004.bmp"}));
    ASSERT_EQ(RunTool({"-q", "--t", "0.25", Path("t.wtp"), Path("in.bmp"), Path("t.bmp")}).exitCode,
              0);
    EXPECT_EQ(bmp::Read(Path("f_001.bmp")), bmp::Read(Path("t.bmp")));
    ASSERT_EQ(RunTool({"-q", Path("t.wtp"), Path("in.bmp"), Path("out.bmp")}).exitCode, 0);
    EXPECT_EQ(bmp::Read(Path("f_004.bmp")), bmp::Read(Path("out.bmp")));

    // --start-number shifts the number in the name but not the moment: frame 2 is written as 10 +
    // 2 = 12 and is still at 2 / 4 = 0.5, the same as f_002.
    ASSERT_EQ(RunTool({"-q", "--frames", "5", "--range", "2-2", "--start-number", "10", "--threads",
                       "1", Path("t.wtp"), Path("in.bmp"), Path("g%d.bmp")})
                  .exitCode,
              0);
    EXPECT_EQ(QDir(dir.path()).entryList({"g*.bmp"}), QStringList{"g12.bmp"});
    EXPECT_EQ(bmp::Read(Path("g12.bmp")), bmp::Read(Path("f_002.bmp")));

    // A resumed run leaves the frames that exist and writes the others.
    ASSERT_TRUE(bmp::Write(Path("f_002.bmp"), "kept"));
    ASSERT_TRUE(QFile::remove(Path("f_003.bmp")));
    ASSERT_EQ(
        RunTool({"-q", "--frames", "5", "--skip-existing", Path("t.wtp"), Path("in.bmp"), pattern})
            .exitCode,
        0);
    // "kept" is not a bitmap, so the tool must skip a frame because its file exists, without
    // judging what is in it.
    EXPECT_EQ(bmp::Read(Path("f_002.bmp")), QByteArray("kept"));
    EXPECT_TRUE(QFile::exists(Path("f_003.bmp")));
}

// Frames are pure functions of their number: a sequence split over GNU parallel is the
// sequence written whole.
TEST_F(WarpTool, ASplitSequenceIsTheWholeOne) {
    ASSERT_EQ(RunTool({"-q", "--frames", "12", Path("t.wtp"), Path("in.bmp"), Path("w%02d.bmp")})
                  .exitCode,
              0);
    // The directory has to exist before the run, since the tool reports a missing one as an error
    // instead of making it.
    ASSERT_TRUE(QDir(dir.path()).mkdir("split"));
    QProcess split;
    split.setWorkingDirectory(dir.path());
    // parallel runs the tool once for each range after ":::", two at a time, putting the range in
    // place of {}. Each part is told the full count of 12, so frame 4 is at 4 / 11 and is named
    // w04 whichever part writes it. The test needs parallel to be installed.
    split.start("/bin/sh", {"-c",
                            "parallel --will-cite -j 2 \"$0\" -q --frames 12 --range {} "
                            "t.wtp in.bmp split/w%02d.bmp ::: 0-3 4-7 8-11",
                            LINTROPE_WARP_BIN});
    ASSERT_TRUE(split.waitForFinished(120000));
    ASSERT_EQ(split.exitCode(), 0) << split.readAllStandardError().toStdString();
    // Only plain files directly in this directory are listed, so the copies under split are not
    // counted twice.
    const QStringList whole = QDir(dir.path()).entryList({"w*.bmp"}, QDir::Files, QDir::Name);
    ASSERT_EQ(whole.size(), 12);
    EXPECT_EQ(QDir(dir.filePath("split")).entryList({"w*.bmp"}, QDir::Files, QDir::Name), whole);
    for (const QString& name : whole)
        EXPECT_EQ(bmp::Read(dir.filePath("split/" + name)),
                  bmp::Read(Path(name.toUtf8().constData())))
            << name.toStdString();
}

// A run stopped at any moment leaves whole frames or none, and running it again with
// --skip-existing writes only the frames that are missing.
TEST_F(WarpTool, AStoppedRunResumes) {
    // With 450 * 520 = 234000 pixels a frame, against 4800 in the fixture's picture, 30 frames
    // should take long enough for the run to be stopped midway.
    QImage large(450, 520, QImage::Format_RGB32);
    for (int y = 0; y < 520; ++y)
        for (int x = 0; x < 450; ++x)
            large.setPixel(x, y, qRgb(x & 0xFF, y & 0xFF, (x + y) & 0xFF));
    ASSERT_TRUE(SaveBitmapFile(Path("large.bmp"), large));
    TemplateData view = stored;
    view.area = {450, 520};
    ASSERT_TRUE(WriteTemplateFile(Path("view.wtp"), view));
    const QStringList args = {"-q",
                              "--frames",
                              "30",
                              "--skip-existing",
                              Path("view.wtp"),
                              Path("large.bmp"),
                              Path("r%02d.bmp")};
    QProcess run;
    run.start(LINTROPE_WARP_BIN, args);
    ASSERT_TRUE(run.waitForStarted());
    const auto written = [&] { return QDir(dir.path()).entryList({"r??.bmp"}, QDir::Files); };
    // Polls every 10 ms, for 30 seconds at most, until three frames can be seen.
    for (int i = 0; i < 3000 && written().size() < 3; ++i) QThread::msleep(10);
    // On Unix this is SIGKILL, which a process cannot catch, so no clean-up code runs. Frames can
    // be whole only if each gets its final name once it is complete.
    run.kill();
    run.waitForFinished();
    // Listed after the process has ended, because more frames may have appeared between the last
    // poll and the kill.
    const QStringList before = written();
    ASSERT_GE(before.size(), 3);
    ASSERT_LT(before.size(), 30) << "the run ended before it could be stopped";

    ASSERT_TRUE(QDir(dir.path()).mkdir("whole"));
    // An uninterrupted run into its own directory gives the reference frames. written() does not
    // look into subdirectories, so they do not disturb its count.
    ASSERT_EQ(RunTool({"-q", "--frames", "30", Path("view.wtp"), Path("large.bmp"),
                       Path("whole/r%02d.bmp")})
                  .exitCode,
              0);
    std::map<QString, QDateTime> times;
    for (const QString& name : before) {
        EXPECT_EQ(bmp::Read(dir.filePath(name)), bmp::Read(dir.filePath("whole/" + name)))
            << name.toStdString() << " is not whole";
        times[name] = QFileInfo(dir.filePath(name)).lastModified();
    }
    // Lets the clock move on past the file system's time stamp step; otherwise a frame written
    // again at once could carry the same time and pass for untouched.
    QThread::msleep(20);
    ASSERT_EQ(RunTool(args).exitCode, 0);
    ASSERT_EQ(written().size(), 30);
    for (const QString& name : written())
        EXPECT_EQ(bmp::Read(dir.filePath(name)), bmp::Read(dir.filePath("whole/" + name)))
            << name.toStdString();
    // An unchanged modification time shows that a frame was skipped, which equal bytes alone could
    // not, as a frame written again would have the same content.
    for (const auto& [name, time] : times)
        EXPECT_EQ(QFileInfo(dir.filePath(name)).lastModified(), time) << name.toStdString();
}

TEST_F(WarpTool, FramesAreCheckedBeforeAnyIsWritten) {
    // A line that turns half round has no length half way.
    stored.pairs = {Pair({10, 10}, {40, 30}, {40, 30}, {10, 10}, 0)};
    ASSERT_TRUE(WriteTemplateFile(Path("turn.wtp"), stored));
    // Halfway, (10, 10) to (40, 30) and its reverse meet: both end points are at (25, 20), so the
    // line has no length. With 11 frames that is frame 5, at 5 / 10 = 0.5. Frames 0 to 4 could be
    // warped, yet none may be written.
    const Outcome singular =
        RunTool({"--frames", "11", Path("turn.wtp"), Path("in.bmp"), Path("h_%02d.bmp")});
    EXPECT_EQ(singular.exitCode, 2);
    EXPECT_EQ(singular.err, "frame 5 (t = 0.5): All pairs are singular.\n");
    // Eleven frames are numbered 0 to 10, so the 11 in the range is one too many. This is refused
    // with 2, while a malformed range such as 5-2 below is a usage error with 1.
    const Outcome range = RunTool(
        {"--frames", "11", "--range", "3-11", Path("t.wtp"), Path("in.bmp"), Path("h_%02d.bmp")});
    EXPECT_EQ(range.exitCode, 2);
    EXPECT_EQ(range.err, "--range 3-11: there are frames 0 to 10\n");
    EXPECT_TRUE(QDir(dir.path()).entryList({"h_*"}).isEmpty());

    // The names a and b do not exist in these rows, so the option errors must be found before any
    // file is opened. With 101 frames the highest number is 100, which needs three digits and does
    // not fit %02d.
    const struct {
        QStringList args;
        QString what;
    } usage[] = {
        {{"--frames", "101", "a", "b", "f_%02d.png"},
         "the frame pattern's 2 digits are too few for frame number 100"},
        {{"--frames", "10", "a", "b", "f.png"},
         "the frame pattern needs a %d or %0Nd for the frame number"},
        {{"--frames", "10", "a", "b", "%d_%d.png"}, "the frame pattern holds more than one %d"},
        {{"--frames", "1", "a", "b", "%d.png"}, "--frames takes a whole number from 2 to 1000000"},
        {{"--frames", "10", "--t", "0.5", "a", "b", "%d.png"},
         "--t gives one moment: not with --frames"},
        {{"--range", "1-2", "a", "b", "c"}, "--range is only used with --frames"},
        {{"--frames", "10", "--range", "5-2", "a", "b", "%d"},
         "--range takes A-B, whole numbers with A <= B"},
    };
    for (const auto& c : usage) {
        const Outcome run = RunTool(c.args);
        EXPECT_EQ(run.exitCode, 1) << c.args.join(' ').toStdString();
        // Only the start is compared because more text may follow the first line.
        EXPECT_TRUE(run.err.startsWith("lintrope-warp: " + c.what + "\n")) << run.err.toStdString();
    }
}

TEST_F(WarpTool, OutputThatCannotBeWrittenLeavesTheOldFile) {
    const Outcome noDir = RunTool({Path("t.wtp"), Path("in.bmp"), Path("no/dir/out.bmp")});
    EXPECT_EQ(noDir.exitCode, 3);
    EXPECT_EQ(noDir.err,
              Path("no/dir/out.bmp") + ": cannot be written: No such file or directory\n");

    ASSERT_TRUE(bmp::Write(Path("out.bmp"), "the old result"));
    // Stands in for a full disk: the tool may not write a file beyond 2000 bytes, and 4800 pixels
    // at three bytes each need 14400. Past the limit the default action of SIGXFSZ would kill the
    // process; with the signal ignored the write fails with an error instead. Both the limit and
    // an ignored signal survive the exec that starts the tool.
    const Outcome full = RunTool({Path("t.wtp"), Path("in.bmp"), Path("out.bmp")}, [] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit small{2000, 2000};
        setrlimit(RLIMIT_FSIZE, &small);
    });
    EXPECT_EQ(full.exitCode, 3);
    // The old bytes must still be there in full, so the output cannot be truncated before the new
    // content has been written.
    EXPECT_EQ(bmp::Read(Path("out.bmp")), QByteArray("the old result"));
}

// Needs no fixture, because these command lines must be refused before a file name is used. The
// whole of standard error is compared, so any change of wording or an extra line fails here.
TEST(WarpToolUsage, BadCommandLinesSayWhatWasWrongAndWhereHelpIs) {
    // A comma is refused in "9,5" and "0,5", unlike in the value of -a, where "1,5" is accepted.
    // "--fit=yes" checks that a plain switch does not quietly swallow a value.
    const struct {
        QStringList args;
        QString what;
    } bad[] = {
        {{}, "expected TEMPLATE INPUT OUTPUT, got 0 file names"},
        {{"a", "b"}, "expected TEMPLATE INPUT OUTPUT, got 2 file names"},
        {{"a", "b", "c", "d"}, "expected TEMPLATE INPUT OUTPUT, got 4 file names"},
        {{"-x", "a", "b", "c"}, "unknown option -x"},
        {{"a", "b", "c", "-a"}, "-a needs a value"},
        {{"--area", "all", "a", "b", "c"}, "--area takes view or whole"},
        {{"--quality", "101", "a", "b", "c"}, "--quality takes a whole number from 0 to 100"},
        {{"--quality", "9,5", "a", "b", "c"}, "--quality takes a whole number from 0 to 100"},
        {{"-f", "gif", "a", "b", "c"}, "-f takes bmp, png, jpg, jpeg, tif, tiff or webp"},
        {{"--fit", "--area", "view", "a", "b", "c"},
         "--fit scales the template onto the whole picture: not with --area view"},
        {{"--stretch", "a", "b", "c"}, "--stretch is only used with --fit"},
        {{"--fit=yes", "a", "b", "c"}, "--fit takes no value"},
        {{"--t", "0,5", "a", "b", "c"}, "--t takes a number from 0 to 1, not '0,5'"},
        {{"--t", "1.01", "a", "b", "c"}, "--t takes a number from 0 to 1, not '1.01'"},
        {{"--lines", "curved", "a", "b", "c"}, "--lines takes endpoints or polar"},
    };
    for (const auto& c : bad) {
        const Outcome run = RunTool(c.args);
        EXPECT_EQ(run.exitCode, 1) << c.args.join(' ').toStdString();
        EXPECT_EQ(run.err, "lintrope-warp: " + c.what + "\nTry 'lintrope-warp --help' for more.\n");
        EXPECT_EQ(run.out, "") << c.args.join(' ').toStdString();
    }
    // Asked for, the usage is the answer: on standard output, and the run succeeded.
    for (const char* ask : {"--help", "-h"}) {
        // The file names after the option do not exist; help must win before they are looked at.
        const Outcome help = RunTool({ask, "a", "b", "c"});
        EXPECT_EQ(help.exitCode, 0) << ask;
        EXPECT_TRUE(help.out.startsWith("usage: lintrope-warp")) << ask;
        EXPECT_TRUE(help.out.contains("--help")) << ask;
        EXPECT_EQ(help.err, "") << ask;
    }
    const Outcome version = RunTool({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // The number is compared exactly, so this line has to change together with the tool's version.
    EXPECT_EQ(version.out, "lintrope-warp 0.1.1.1\n");
}

}  // namespace

// The application object is made first and outlives the tests, as Qt classes such as QProcess
// count on one. It keeps a reference to argc, which therefore has to stay valid until main
// returns. InitGoogleTest then takes its own flags out of the arguments.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
