// Faces, easing and video through the programs, as a user runs them.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "picture_file.h"

namespace {

// Runs the built programs as child processes and judges them by exit code, output streams and the
// files they leave. Start runs one program to its end and returns an Outcome; the fixture gives
// each test its own temporary folder. The tests save an input picture and make a template, mostly
// by passing a short text through the template tool, then hand both to the warp or morph program.
// Results are compared byte for byte between two routes to the same picture, or read back with
// ffprobe or exiftool. Tests whose face model or outside tool is not installed are skipped.
struct Outcome {
    int exitCode = -1;
    QByteArray out;
    QString err;
};

// Waits up to ten minutes. A program that cannot start or does not finish in time is recorded as a
// failure, but the test goes on with whatever outcome could be read.
Outcome Start(const char* program, const QStringList& args) {
    QProcess tool;
    tool.start(program, args);
    EXPECT_TRUE(tool.waitForFinished(600000));
    return {tool.exitCode(), tool.readAllStandardOutput(),
            QString::fromLocal8Bit(tool.readAllStandardError())};
}

class ProgramRuns : public testing::Test {
protected:
    // Made anew for each test and removed with its contents afterwards, so a file found here was
    // written by this test, and checks that a file does not exist start from an empty folder.
    QTemporaryDir dir;
    QString Path(const QString& name) const { return dir.filePath(name); }
    // A file that cannot be opened reads as empty, and two such files would compare equal. Assert
    // the exit code of the runs that write the files before comparing them.
    QByteArray Bytes(const QString& name) const {
        QFile file(Path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Two real faces of one size, from the face tests' portraits.
    void Faces() {
        if (!QFile::exists("/usr/share/dlib/shape_predictor_68_face_landmarks.dat"))
            GTEST_SKIP() << "no face model";
        QImage a, b, none;
        ASSERT_EQ(LoadPictureFile(FACES_DATA "/astronaut_face.jpg", a).status, BitmapStatus::Ok);
        ASSERT_EQ(LoadPictureFile(FACES_DATA "/hopper_face.jpg", b).status, BitmapStatus::Ok);
        ASSERT_EQ(LoadPictureFile(FACES_DATA "/coffee.jpg", none).status, BitmapStatus::Ok);
        ASSERT_TRUE(SavePicture(Path("a.png"), a, PictureFormat::Png, -1));
        // scaled() ignores the aspect ratio by default, so b gets exactly the size of a.
        ASSERT_TRUE(SavePicture(Path("b.png"), b.scaled(a.size()), PictureFormat::Png, -1));
        ASSERT_TRUE(SavePicture(Path("none.png"), none, PictureFormat::Png, -1));
    }
};

TEST_F(ProgramRuns, FacesMakeTheTemplateThatMorphFacesUses) {
    Faces();
    // A skip or a failed assertion inside Faces() only returns from Faces(), so the test has to
    // stop itself here.
    if (IsSkipped() || HasFatalFailure()) return;
    const Outcome faces =
        Start(LINTROPE_TEMPLATE_BIN, {"faces", Path("a.png"), Path("b.png"), Path("ab.wtp")});
    ASSERT_EQ(faces.exitCode, 0) << faces.err.toStdString();
    const Outcome dump = Start(LINTROPE_TEMPLATE_BIN, {"dump", Path("ab.wtp")});
    // The newline in front ties the match to the start of a line, so this counts the pair lines of
    // the dump.
    EXPECT_EQ(dump.out.count("\npair "), 63);
    EXPECT_TRUE(dump.out.contains("\nsize 200 250\n"));

    const Outcome given =
        Start(LINTROPE_MORPH_BIN, {"-q", "--area", "whole", "--t", "0.5", Path("ab.wtp"),
                                   Path("a.png"), Path("b.png"), Path("given.png")});
    ASSERT_EQ(given.exitCode, 0) << given.err.toStdString();
    // Here the morph program finds the faces itself instead of being given ab.wtp. The same
    // template and the same moment must come out, down to the bytes of both files.
    const Outcome made =
        Start(LINTROPE_MORPH_BIN, {"-q", "--faces", "--save-template", Path("saved.wtp"), "--t",
                                   "0.5", Path("a.png"), Path("b.png"), Path("made.png")});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    EXPECT_EQ(Bytes("made.png"), Bytes("given.png"));
    EXPECT_EQ(Bytes("saved.wtp"), Bytes("ab.wtp"));

    // A picture without a face ends the run with a message naming that file, and no template is
    // left behind.
    const Outcome none =
        Start(LINTROPE_TEMPLATE_BIN, {"faces", Path("none.png"), Path("b.png"), Path("x.wtp")});
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_EQ(none.err, Path("none.png") + ": no face was found.\n");
    EXPECT_FALSE(QFile::exists(Path("x.wtp")));
}

// Frame k of an eased sequence is the moment at 3t² − 2t³ of its time.
TEST_F(ProgramRuns, AnEasedFrameIsTheMomentOfItsEasedTime) {
    // Red depends on x alone and green on y alone, so no two pixels are equal and a displaced
    // pixel shows. The largest values are 59 * 4 = 236 and 39 * 6 = 234; only x * y needs the
    // mask.
    QImage picture(60, 40, QImage::Format_RGB32);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) picture.setPixel(x, y, qRgb(x * 4, y * 6, (x * y) & 0xFF));
    ASSERT_TRUE(SavePicture(Path("in.png"), picture, PictureFormat::Png, -1));
    QFile text(Path("t.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write(
        "lintrope-template 1\nsize 60 40\npair 10 5 10 35 20 5 14 35 0x0 0\n"
        "pair 45 5 45 35 40 8 48 30 0x0 1\n");
    // Closing flushes the buffered text; the child process could otherwise find the file empty.
    text.close();
    ASSERT_EQ(Start(LINTROPE_TEMPLATE_BIN, {"build", Path("t.txt"), Path("t.wtp")}).exitCode, 0);
    ASSERT_EQ(Start(LINTROPE_WARP_BIN, {"-q", "--frames", "5", "--ease", "smooth", Path("t.wtp"),
                                        Path("in.png"), Path("f_%d.png")})
                  .exitCode,
              0);
    // Frame 1 of 5 is at t = 0.25: 3/16 − 2/64 = 0.15625.
    ASSERT_EQ(Start(LINTROPE_WARP_BIN,
                    {"-q", "--t", "0.15625", Path("t.wtp"), Path("in.png"), Path("one.png")})
                  .exitCode,
              0);
    // Byte equality is possible because 0.25 and 0.15625 (5/32) are exact in binary, so the typed
    // moment and the eased one can be the same number.
    EXPECT_EQ(Bytes("f_1.png"), Bytes("one.png"));
    const Outcome held = Start(
        LINTROPE_WARP_BIN,
        {"-q", "--frames", "3", "--hold", "2", Path("t.wtp"), Path("in.png"), Path("h_%d.png")});
    ASSERT_EQ(held.exitCode, 0);
    // Holding 2 adds two copies at each end: 2 + 3 + 2 = 7 files, h_0 to h_6. The first three show
    // frame 0 and the last three frame 2, so h_7 must not exist.
    EXPECT_EQ(Bytes("h_0.png"), Bytes("h_2.png"));
    EXPECT_EQ(Bytes("h_4.png"), Bytes("h_6.png"));
    EXPECT_FALSE(QFile::exists(Path("h_7.png")));
}

TEST_F(ProgramRuns, SequencesAreWrittenAsVideos) {
    if (QStandardPaths::findExecutable("ffprobe").isEmpty()) GTEST_SKIP() << "no ffprobe";
    // Both sides are odd so that the video sizes below show the rounding up to even numbers.
    QImage picture(51, 31, QImage::Format_RGB32);
    for (int y = 0; y < 31; ++y)
        for (int x = 0; x < 51; ++x) picture.setPixel(x, y, qRgb(x * 5, y * 8, 128));
    ASSERT_TRUE(SavePicture(Path("in.png"), picture, PictureFormat::Png, -1));
    QFile text(Path("t.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("lintrope-template 1\nsize 51 31\npair 10 5 10 25 14 5 12 25 0x0 0\n");
    text.close();
    ASSERT_EQ(Start(LINTROPE_TEMPLATE_BIN, {"build", Path("t.txt"), Path("t.wtp")}).exitCode, 0);
    for (const char* name : {"v.mp4", "v.webm", "v.gif"}) {
        const Outcome run = Start(
            LINTROPE_WARP_BIN, {"-q", "--frames", "30", Path("t.wtp"), Path("in.png"), Path(name)});
        ASSERT_EQ(run.exitCode, 0) << name << run.err.toStdString();
        QProcess probe;
        probe.start("ffprobe",
                    {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                     "stream=nb_read_frames,width,height", "-of", "csv=p=0", Path(name)});
        ASSERT_TRUE(probe.waitForFinished(60000));
        // ffprobe prints width, height and counted frames in its own order, not in the order
        // requested. The GIF keeps 51x31, while the other two formats come out as 52x32.
        const QString expected = QString(name).endsWith("gif") ? "51,31,30" : "52,32,30";
        EXPECT_EQ(QString(probe.readAllStandardOutput()).trimmed(), expected) << name;
    }
    // Part of a sequence is refused for a video, and no file is started.
    const Outcome range = Start(LINTROPE_WARP_BIN, {"--frames", "30", "--range", "0-9",
                                                    Path("t.wtp"), Path("in.png"), Path("r.mp4")});
    EXPECT_EQ(range.exitCode, 1);
    EXPECT_FALSE(QFile::exists(Path("r.mp4")));
}

// A photograph keeps its camera, date, copyright and place, upright; --strip drops them;
// - writes the picture to standard output.
TEST_F(ProgramRuns, PhotographsKeepTheirMetadataUpright) {
    if (QStandardPaths::findExecutable("exiftool").isEmpty()) GTEST_SKIP() << "no exiftool";
    // Stored 30 wide and 20 high; orientation 6, set below, means a quarter turn, so the upright
    // picture is 20x30, the size given in the template.
    QImage picture(30, 20, QImage::Format_RGB32);
    picture.fill(qRgb(200, 100, 50));
    ASSERT_TRUE(SavePicture(Path("cam.jpg"), picture, PictureFormat::Jpeg, 95));
    QProcess tag;
    tag.start("exiftool",
              {"-q", "-overwrite_original", "-Make=Canon", "-DateTimeOriginal=2024:05:06 07:08:09",
               "-Copyright=Jane Doe", "-Orientation#=6", Path("cam.jpg")});
    ASSERT_TRUE(tag.waitForFinished(60000));
    QFile text(Path("t.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("lintrope-template 1\nsize 20 30\npair 5 5 5 25 6 5 6 25 0x0 0\n");
    text.close();
    ASSERT_EQ(Start(LINTROPE_TEMPLATE_BIN, {"build", Path("t.txt"), Path("t.wtp")}).exitCode, 0);
    for (const char* name : {"out.jpg", "out.png", "out.tif", "out.webp"})
        ASSERT_EQ(
            Start(LINTROPE_WARP_BIN, {"-q", Path("t.wtp"), Path("cam.jpg"), Path(name)}).exitCode,
            0)
            << name;
    ASSERT_EQ(
        Start(LINTROPE_WARP_BIN, {"-q", "--strip", Path("t.wtp"), Path("cam.jpg"), Path("s.jpg")})
            .exitCode,
        0);
    for (const char* name : {"out.jpg", "out.png", "out.tif", "out.webp", "s.jpg"}) {
        QProcess read;
        read.start("exiftool", {"-s3", "-Make", "-Copyright", "-DateTimeOriginal", "-Orientation#",
                                Path(name)});
        ASSERT_TRUE(read.waitForFinished(60000));
        // The values come in the order of the arguments. Orientation must be 1 since the pixels
        // are already turned; a copied 6 would make viewers turn them again. With --strip no tag
        // is left, so exiftool prints nothing.
        const QString expected =
            QString(name) == "s.jpg" ? "" : "Canon\nJane Doe\n2024:05:06 07:08:09\n1";
        EXPECT_EQ(QString(read.readAllStandardOutput()).trimmed(), expected) << name;
    }
    // Standard output has no file extension to tell the format, so -f is required; the last run
    // leaves it out and is refused.
    const Outcome piped =
        Start(LINTROPE_WARP_BIN, {"-q", "-f", "png", Path("t.wtp"), Path("cam.jpg"), "-"});
    EXPECT_EQ(piped.exitCode, 0);
    EXPECT_TRUE(piped.out.startsWith("\x89PNG\r\n\x1a\n"));
    EXPECT_EQ(Start(LINTROPE_WARP_BIN, {"-q", Path("t.wtp"), Path("cam.jpg"), "-"}).exitCode, 1);
}

}  // namespace
