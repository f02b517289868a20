/*
 * Runs the lintrope-template program, and in a few tests lintrope-warp, as child processes and
 * checks exit codes, both output streams and the files left behind. Templates are built in memory,
 * written by the library, handed to a command, and read back as raw bytes or decoded. Across the
 * tests exit code 1 means a bad command line, 2 an input that cannot be used, 3 an output that
 * cannot be written, and 4 a field that check finds not clean. The tests need a Unix system with
 * /dev/zero, /dev/full, FIFOs and a shell, and ImageMagick's convert for one map test.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <cfloat>
#include <cmath>
#include <csignal>
#include <cstring>
#include <functional>
#include <limits>

#include "bmp_builder.h"
#include "line_scale.h"
#include "picture_file.h"
#include "template_file.h"

namespace {

// The standard output stays raw bytes, so that a dump can be fed back into build or compared
// exactly. The error text is decoded, since it is compared with messages that contain file names.
struct Outcome {
    int exitCode = -1;
    QByteArray out;
    QString err;
};

// Runs the tool with input on its standard input; prepare may redirect its channels.
Outcome RunTool(const QStringList& args, const QByteArray& input = {},
                const std::function<void(QProcess&)>& prepare = {}) {
    // The callback has to run before start, because redirected channels and child modifiers take
    // effect when the process is created. Closing the write channel gives the tool its end of
    // input once the queued bytes are written; a command reading standard input would otherwise
    // wait until the timeout.
    QProcess tool;
    if (prepare) prepare(tool);
    tool.start(LINTROPE_TEMPLATE_BIN, args);
    if (!input.isEmpty()) tool.write(input);
    tool.closeWriteChannel();
    EXPECT_TRUE(tool.waitForFinished(60000));
    // After a crash the exit code means nothing, so the way the process ended is checked
    // separately.
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
    return {tool.exitCode(), tool.readAllStandardOutput(),
            QString::fromLocal8Bit(tool.readAllStandardError())};
}

// Both lines get the same colour and number, because the text form has one colour and one number
// for a pair.
LinePair Pair(Vector2D sp, Vector2D sq, Vector2D tp, Vector2D tq, std::int32_t colour,
              std::int32_t number) {
    return {FeatureLine(number, ViewId::Source, sp, sq, colour, PenSolid),
            FeatureLine(number, ViewId::Target, tp, tq, colour, PenSolid)};
}

// 100 pairs holding what text must carry exactly: colours and numbers of 10, 13 and 26
// (line feed, carriage return and end-of-file bytes in the binary), colours with bits
// above 0xFFFFFF and negative as int32, negative numbers, coordinates that need all 17
// digits, subnormals, -0.0 and the extremes of the double range.
std::vector<LinePair> HardPairs() {
    // All values are finite, since build refuses nan and inf. The list has ten entries and the one
    // below nine, so the two cycles drift against each other over the 100 pairs.
    const double hard[] = {0.1,
                           1.0 / 3,
                           -0.0,
                           std::numeric_limits<double>::denorm_min(),
                           -2.2250738585072009e-308,
                           DBL_MAX,
                           -DBL_MAX,
                           123456789.12345679,
                           4.9406564584124654e-310,
                           299.99999999999994};
    const std::int32_t tricky[] = {10, 13, 26, 0, -1, INT32_MIN, INT32_MAX, 0x7F0D0A1A, 0x00FFFFFF};
    std::vector<LinePair> pairs;
    for (int i = 0; i < TemplateMaxPairs; ++i) {
        // Pair i starts reading at entry i and wraps round. Pair 0 runs from 0.1 to
        // 123456789.12345679 and pair 9 begins with 299.99999999999994, so over ten pairs each
        // value visits all eight coordinates. Pair 0 has colour 10 and number -1, and pair 5 has
        // colour INT32_MIN and number 10.
        const auto c = [&](int k) { return hard[(i + k) % std::size(hard)]; };
        pairs.push_back(Pair({c(0), c(1)}, {c(2), c(3)}, {c(4), c(5)}, {c(6), c(7)},
                             tricky[i % std::size(tricky)], tricky[(i + 4) % std::size(tricky)]));
    }
    return pairs;
}

// Each test gets a fixture object and folder of its own, so names such as t.wtp and out.wtp can be
// used again without one test seeing the files of another.
class TemplateTool : public testing::Test {
protected:
    QTemporaryDir dir;
    QString Path(const char* name) const { return dir.filePath(name); }

    // A run in the test's folder, for messages that name files as given.
    Outcome RunHere(const QStringList& args) const {
        // Relative names resolve in the temporary folder, so an expected message can start with
        // plain "t.txt:3:" instead of a path that changes from run to run.
        return RunTool(args, {}, [this](QProcess& tool) { tool.setWorkingDirectory(dir.path()); });
    }

    // Returns the bytes read back from the disk, so later comparisons are against the file the
    // tool was really given.
    QByteArray Written(const char* name, const TemplateData& data) {
        EXPECT_TRUE(WriteTemplateFile(Path(name), data));
        return bmp::Read(Path(name));
    }
    TemplateData Stored(const char* name) const {
        TemplateData data;
        EXPECT_EQ(ReadTemplateFileAsStored(Path(name), data), TemplateStatus::Ok);
        return data;
    }
};

TEST_F(TemplateTool, DumpPrintsTheTextForm) {
    TemplateData data;
    data.area = {450, 520};
    data.fixBorders = 1;
    // These values fix the number format. 0.1 needs 17 digits, -0.0 keeps its sign, a nan prints
    // without one, and 5e-324 appears as the smallest subnormal, 4.9406564584124654e-324. The
    // colour is shown as unsigned hex padded to at least six digits, so -1 becomes 0xFFFFFFFF,
    // while the number stays signed decimal.
    data.pairs = {Pair({100, 100}, {200, 150}, {100, 100}, {230, 170}, 0, 0),
                  Pair({0.1, -0.0}, {std::nan(""), -std::nan("")}, {INFINITY, -INFINITY},
                       {5e-324, 1e21}, -1, -26),
                  Pair({1, 2}, {3, 4}, {5, 6}, {7, 8}, 0x0A0D1A, 13)};
    Written("t.wtp", data);
    const Outcome dump = RunTool({"dump", Path("t.wtp")});
    EXPECT_EQ(dump.exitCode, 0);
    EXPECT_EQ(dump.err, "");
    EXPECT_EQ(dump.out,
              "lintrope-template 1\n"
              "size 450 520\n"
              "fix-borders 1\n"
              "pair 100 100 200 150  100 100 230 170  0x000000 0\n"
              "pair 0.10000000000000001 -0 nan nan  inf -inf 4.9406564584124654e-324 1e+21  "
              "0xFFFFFFFF -26\n"
              "pair 1 2 3 4  5 6 7 8  0x0A0D1A 13\n");
}

// dump | build gives the file back byte for byte, through a pipe and through a file.
TEST_F(TemplateTool, DumpThenBuildGivesBackTheSameFile) {
    // The cases run from no pairs to the maximum of 100. The last has sizes 13 and 10 and border
    // byte 26, values that a file opened in text mode could alter on some systems.
    const struct {
        WorkArea area;
        std::uint8_t fixBorders;
        std::vector<LinePair> pairs;
    } cases[] = {
        {{6000, 4000}, 2, {}},
        {{450, 520}, 255, HardPairs()},
        {{13, 10}, 26, {Pair({-0.0, 0.1}, {0.2, 0.3}, {1e-320, -1e-320}, {7, 7}, 26, -10)}},
    };
    for (const auto& c : cases) {
        const QByteArray original = Written("t.wtp", {c.area, c.fixBorders, c.pairs});
        const Outcome dump = RunTool({"dump", Path("t.wtp")});
        ASSERT_EQ(dump.exitCode, 0) << dump.err.toStdString();

        // The name "-" makes build read the text from standard input; the second run below reads
        // the same bytes from a named file.
        const Outcome piped = RunTool({"build", "-", Path("piped.wtp")}, dump.out);
        EXPECT_EQ(piped.exitCode, 0) << piped.err.toStdString();
        EXPECT_EQ(bmp::Read(Path("piped.wtp")), original) << c.pairs.size() << " pairs";

        ASSERT_TRUE(bmp::Write(Path("t.txt"), dump.out));
        const Outcome named = RunTool({"build", Path("t.txt"), Path("named.wtp")});
        EXPECT_EQ(named.exitCode, 0) << named.err.toStdString();
        EXPECT_EQ(bmp::Read(Path("named.wtp")), original) << c.pairs.size() << " pairs";
    }
}

TEST_F(TemplateTool, BytesAfterTheLastPairAreNotedAndLeftOut) {
    TemplateData data;
    data.area = {40, 30};
    data.pairs = {Pair({1, 2}, {3, 4}, {5, 6}, {7, 8}, 9, 10)};
    const QByteArray whole = EncodeTemplate(data);
    // One stray byte and 9000 of them are treated alike: the dump succeeds with a note, and the
    // rebuilt file equals the part before them. With -q the note is left out.
    for (const int extra : {1, 9000}) {
        ASSERT_TRUE(bmp::Write(Path("long.wtp"), whole + QByteArray(extra, '\x1a')));
        const Outcome dump = RunTool({"dump", Path("long.wtp")});
        EXPECT_EQ(dump.exitCode, 0);
        EXPECT_EQ(dump.err,
                  Path("long.wtp") + ": the bytes after the last pair are not part of the text\n");
        EXPECT_EQ(RunTool({"build", "-", Path("out.wtp")}, dump.out).exitCode, 0);
        EXPECT_EQ(bmp::Read(Path("out.wtp")), whole);
        EXPECT_EQ(RunTool({"dump", "-q", Path("long.wtp")}).err, "");
    }
}

TEST_F(TemplateTool, BuildReadsCommentsBlankLinesAndWhitespace) {
    // Packs the freedoms of the format into one text: a comment before the header, a CR LF line
    // end, tabs and runs of spaces, a plus sign, an exponent, 0X with mixed-case digits, a pair
    // ahead of the size line, and a last line without an end.
    const QByteArray text =
        "# drawn by hand\n"
        "\n"
        "lintrope-template 1   # the header\r\n"
        "\tpair  +1.5 2e1 3 4\t5 6 7 8 0Xff -3 # a pair before the size\n"
        "size 80 60\n"
        "pair 1 2 3 4 5 6 7 8 0x1 +26";  // no line end at the end
    // A single file name is the output, and the text then comes from standard input, just as with
    // "-".
    const Outcome build = RunTool({"build", Path("out.wtp")}, text);
    ASSERT_EQ(build.exitCode, 0) << build.err.toStdString();
    EXPECT_EQ(build.err, "");
    const TemplateData built = Stored("out.wtp");
    EXPECT_EQ(built.area.width, 80);
    EXPECT_EQ(built.area.height, 60);
    EXPECT_EQ(built.fixBorders, 0) << "fix-borders is 0 when left out";
    ASSERT_EQ(built.pairs.size(), 2u);
    // The text had +1.5 and 2e1, so the point is (1.5, 20).
    EXPECT_EQ(built.pairs[0].source.p, (Vector2D{1.5, 20}));
    EXPECT_EQ(built.pairs[0].target.q, (Vector2D{7, 8}));
    EXPECT_EQ(built.pairs[0].source.color, 0xFF);
    EXPECT_EQ(built.pairs[0].source.number, -3);
    EXPECT_EQ(built.pairs[1].source.color, 1);
    EXPECT_EQ(built.pairs[1].source.number, 26);
}

TEST_F(TemplateTool, BuildRefusesMalformedTextNamingTheLine) {
    const QByteArray head = "lintrope-template 1\nsize 450 520\n";
    QByteArray tooMany = head;
    for (int i = 0; i <= TemplateMaxPairs; ++i) tooMany += "pair 1 2 3 4 5 6 7 8 0x0 0\n";
    // Faults tied to a line carry its number, while a missing header or size line is known only at
    // the end of the text and is reported without one. Keywords are case-sensitive. A literal nan
    // or -inf has a message of its own, but 1e999, which overflows a double, is reported as not
    // finite. 0x100000000 has nine hex digits and 2147483648 is one above the largest 32-bit
    // integer, so both fall just outside their ranges.
    const struct {
        QByteArray text;
        QString message;
    } cases[] = {
        {"", "t.txt: no 'lintrope-template 1' header"},
        {"# only a comment\n\n", "t.txt: no 'lintrope-template 1' header"},
        {"size 450 520\n", "t.txt:1: expected 'lintrope-template 1' first"},
        {"\nlintrope-template 2\n", "t.txt:2: expected 'lintrope-template 1' first"},
        {"lintrope-template 1\n", "t.txt: no size line"},
        {"lintrope-template 1\nfix-borders 1\npair 1 2 3 4 5 6 7 8 0x0 0\n", "t.txt: no size line"},
        {head + "colour 1\n", "t.txt:3: unknown keyword 'colour'"},
        {head + "Pair 1 2 3 4 5 6 7 8 0x0 0\n", "t.txt:3: unknown keyword 'Pair'"},
        {head + "pair 1 2 3 4 5 6 7 8 0x0\n", "t.txt:3: expected 10 values after pair, got 9"},
        {head + "pair 1 2 3 4 5 6 7 8 0x0 0 0\n", "t.txt:3: expected 10 values after pair, got 11"},
        {head + "pair 1 2 3 4 5 6 7 1,5 0x0 0\n", "t.txt:3: '1,5' is not a finite number"},
        {head + "pair 1 2 3 4 5 6 7 1e999 0x0 0\n", "t.txt:3: '1e999' is not a finite number"},
        {head + "pair 1 2 nan 4 5 6 7 8 0x0 0\n", "t.txt:3: a template cannot hold nan"},
        {head + "pair 1 2 3 4 5 -inf 7 8 0x0 0\n", "t.txt:3: a template cannot hold -inf"},
        {head + "pair 1 2 3 4 5 6 7 8 255 0\n",
         "t.txt:3: colour '255' is not 0x and up to 8 hex digits"},
        {head + "pair 1 2 3 4 5 6 7 8 0x100000000 0\n",
         "t.txt:3: colour '0x100000000' is not 0x and up to 8 hex digits"},
        {head + "pair 1 2 3 4 5 6 7 8 0x-1 0\n",
         "t.txt:3: colour '0x-1' is not 0x and up to 8 hex digits"},
        {head + "pair 1 2 3 4 5 6 7 8 0x0 2147483648\n",
         "t.txt:3: number '2147483648' is not a whole number from -2147483648 to 2147483647"},
        {head + "pair 1 2 3 4 5 6 7 8 0x0 1.0\n",
         "t.txt:3: number '1.0' is not a whole number from -2147483648 to 2147483647"},
        {"lintrope-template 1\nsize 450.5 520\n",
         "t.txt:2: size '450.5' is not a whole number from -2147483648 to 2147483647"},
        {"lintrope-template 1\nsize 450\n", "t.txt:2: expected 2 values after size, got 1"},
        {head + "size 450 520\n", "t.txt:3: a second size line"},
        {head + "fix-borders 256\n",
         "t.txt:3: fix-borders '256' is not a whole number from 0 to 255"},
        {head + "fix-borders\n", "t.txt:3: expected 1 value after fix-borders, got 0"},
        {head + "fix-borders 1\nfix-borders 1\n", "t.txt:4: a second fix-borders line"},
        {tooMany, "t.txt:103: more than 100 pairs, which the window cannot load"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(bmp::Write(Path("t.txt"), c.text));
        const Outcome build = RunHere({"build", "t.txt", "out.wtp"});
        EXPECT_EQ(build.exitCode, 2) << c.message.toStdString();
        EXPECT_EQ(build.err, c.message + "\n");
        // The cases share one output name, so a file left by a refused text would also fail the
        // cases after it.
        EXPECT_FALSE(QFile::exists(Path("out.wtp"))) << c.message.toStdString();
    }
    // Standard input has a name of its own.
    const Outcome piped = RunTool({"build", Path("out.wtp")}, head + "pair 1\n");
    EXPECT_EQ(piped.err, "<stdin>:3: expected 10 values after pair, got 1\n");
}

// An input with no end, or one far larger than any template text, is refused after a
// bounded read; an input that cannot be read is refused with the system's reason.
TEST_F(TemplateTool, BuildRefusesInputsItCannotUse) {
    // /dev/zero delivers bytes without end, so the tool has to stop by counting what it has read;
    // waiting for the end of the input would run into the timeout.
    const Outcome zeros = RunTool({"build", "/dev/zero", Path("out.wtp")});
    EXPECT_EQ(zeros.exitCode, 2);
    EXPECT_EQ(zeros.err, "/dev/zero: larger than 1 MB, which no template text needs\n");

    // The same endless input arrives as standard input here, by redirecting the channel, and the
    // message names it <stdin>.
    const Outcome endless = RunTool({"build", "-", Path("out.wtp")}, {},
                                    [](QProcess& tool) { tool.setStandardInputFile("/dev/zero"); });
    EXPECT_EQ(endless.exitCode, 2);
    EXPECT_EQ(endless.err, "<stdin>: larger than 1 MB, which no template text needs\n");

    const Outcome missing = RunTool({"build", Path("none.txt"), Path("out.wtp")});
    EXPECT_EQ(missing.exitCode, 2);
    // Only the start is compared, which leaves the rest of the system's wording open.
    EXPECT_TRUE(missing.err.startsWith(Path("none.txt") + ": No such file"))
        << missing.err.toStdString();
    EXPECT_FALSE(QFile::exists(Path("out.wtp")));
}

TEST_F(TemplateTool, DumpAndScaleRefuseFilesThatAreNoTemplates) {
    ASSERT_TRUE(bmp::Write(Path("junk.wtp"), "WRP_TEMX and more"));
    // A template with a nan can be written, and dump prints it, as the first test shows. Scale
    // refuses the same file as invalid.
    TemplateData nan;
    nan.area = {40, 30};
    nan.pairs = {Pair({1, 2}, {3, 4}, {5, 6}, {7, std::nan("")}, 0, 0)};
    Written("nan.wtp", nan);
    const struct {
        QStringList args;
        QString message;
    } cases[] = {
        {{"dump", Path("junk.wtp")}, Path("junk.wtp") + ": Invalid warping template file."},
        {{"dump", Path("none.wtp")}, Path("none.wtp") + ": Could not open the warping template."},
        {{"dump", dir.path()}, dir.path() + ": Could not open the warping template."},
        {{"scale", "--to", "80x60", Path("junk.wtp"), Path("out.wtp")},
         Path("junk.wtp") + ": Invalid warping template file."},
        {{"scale", "--to", "80x60", Path("nan.wtp"), Path("out.wtp")},
         Path("nan.wtp") + ": Invalid warping template file."},
    };
    for (const auto& c : cases) {
        const Outcome run = RunTool(c.args);
        EXPECT_EQ(run.exitCode, 2) << c.message.toStdString();
        EXPECT_EQ(run.err, c.message + "\n");
        // A refused dump must put nothing on standard output, or a command reading from the pipe
        // would take it for text.
        EXPECT_EQ(run.out, "");
    }
    EXPECT_FALSE(QFile::exists(Path("out.wtp")));
}

TEST_F(TemplateTool, OutputsThatCannotBeWrittenLeaveTheOldFile) {
    const QByteArray text = "lintrope-template 1\nsize 40 30\npair 1 2 3 4 5 6 7 8 0x0 0\n";
    // The folder does not exist, so the output cannot even be created. This counts as a failed
    // output, exit code 3, not as a bad input.
    const Outcome noDir = RunTool({"build", "-", Path("no/dir/out.wtp")}, text);
    EXPECT_EQ(noDir.exitCode, 3);
    EXPECT_EQ(noDir.err,
              Path("no/dir/out.wtp") + ": cannot be written: No such file or directory\n");

    ASSERT_TRUE(bmp::Write(Path("out.wtp"), "the old template"));
    // The modifier runs in the child process before the tool is loaded. A write beyond the limit
    // of 40 bytes normally raises SIGXFSZ, which ends the process; with the signal ignored, a
    // setting that survives the exec, the write fails with an error the tool can report.
    const Outcome full = RunTool({"build", "-", Path("out.wtp")}, text, [](QProcess& tool) {
        tool.setChildProcessModifier([] {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit small{40, 40};
            setrlimit(RLIMIT_FSIZE, &small);
        });
    });
    EXPECT_EQ(full.exitCode, 3);
    // The failure comes in the middle of writing, yet the earlier content must still be there in
    // full, so the tool may not truncate the old file before the new one is complete.
    EXPECT_EQ(bmp::Read(Path("out.wtp")), QByteArray("the old template"));

    // Opening /dev/full works, but writing to it fails for lack of space. The dump has to notice
    // this and not exit with 0 after losing its text.
    Written("t.wtp", {{40, 30}, 0, {}});
    const Outcome dump = RunTool({"dump", Path("t.wtp")}, {},
                                 [](QProcess& tool) { tool.setStandardOutputFile("/dev/full"); });
    EXPECT_EQ(dump.exitCode, 3);
    EXPECT_EQ(dump.err, "standard output: cannot be written: No space left on device\n");
}

// Adds a stored 450x300 template to the folder and keeps the same data in memory. The border byte
// 7, the odd colours and the negative number are there to show that scaling leaves everything but
// the size and the coordinates alone.
class ScaleTool : public TemplateTool {
protected:
    TemplateData drawn;
    void SetUp() override {
        drawn.area = {450, 300};
        drawn.fixBorders = 7;
        drawn.pairs = {Pair({10, 20}, {100, 250}, {15, 25}, {90, 260}, 0x0D0A1A, -4),
                       Pair({0, 0}, {449, 299}, {-0.0, 0.1}, {1.0 / 3, 2}, -1, 26)};
        Written("t.wtp", drawn);
    }
    // Scales a copy with the library function and leaves drawn unchanged. The result follows the
    // current value of drawn, so a test that edits drawn no longer gets the expectation for t.wtp.
    TemplateData Expected(WorkArea to) const {
        TemplateData scaled = drawn;
        ScalePairs(scaled.pairs.data(), static_cast<int>(scaled.pairs.size()), drawn.area, to);
        scaled.area = to;
        return scaled;
    }
};

TEST_F(ScaleTool, ScalesOntoTheNewWorkAreaAndSaysHowToScaleA) {
    // The factor for a is the square root of the two axis factors multiplied. From 450x300 to
    // 6000x4000 both are 13.3333, and so is the root. For 451x300 they are 1.00222 and 1, which
    // gives 1.00111; for the stretch to 900x300 they are 2 and 1, which gives 1.41421. Scaling to
    // the same size changes nothing and prints no note, and the size may be written with a capital
    // X.
    const struct {
        QStringList options;
        WorkArea to;
        QString note;
    } cases[] = {
        {{"--to", "6000x4000"},
         {6000, 4000},
         "scale a by 13.3333 for the same warp (lintrope-warp -a 0.0133333 for the default "
         "0.001)\n"},
        {{"--to=225x150"},
         {225, 150},
         "scale a by 0.5 for the same warp (lintrope-warp -a 0.0005 for the default 0.001)\n"},
        // One pixel of rounding off the exact ratio is the same aspect.
        {{"--to", "451x300"},
         {451, 300},
         "scale a by 1.00111 for the same warp "
         "(lintrope-warp -a 0.00100111 for the default 0.001)\n"},
        {{"--stretch", "--to", "900x300"},
         {900, 300},
         "scale a by 1.41421 for the same warp (lintrope-warp -a 0.00141421 for the default "
         "0.001)\n"},
        {{"-q", "--to", "6000x4000"}, {6000, 4000}, ""},
        {{"--to", "450X300"}, {450, 300}, ""},
    };
    for (const auto& c : cases) {
        const Outcome run =
            RunTool(QStringList{"scale"} + c.options + QStringList{Path("t.wtp"), Path("out.wtp")});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(run.err, c.note);
        EXPECT_EQ(bmp::Read(Path("out.wtp")), EncodeTemplate(Expected(c.to)))
            << c.options.join(' ').toStdString();
    }
    // Relies on the last case of the table being the one that keeps 450x300, since out.wtp holds
    // the result of the latest run.
    EXPECT_EQ(bmp::Read(Path("out.wtp")), bmp::Read(Path("t.wtp")))
        << "the same size gives the same file back";
}

TEST_F(ScaleTool, RefusesAnotherAspectRatioUnlessStretched) {
    // The last two sizes are just past the tolerance. A width of 455 would need a height of about
    // 303.3, more than three pixels from 300, whereas the 451 accepted above needs about 300.7.
    for (const char* to : {"6000x1000", "455x300", "450x303"}) {
        const Outcome run = RunTool({"scale", "--to", to, Path("t.wtp"), Path("out.wtp")});
        EXPECT_EQ(run.exitCode, 2) << to;
        EXPECT_EQ(run.err, Path("t.wtp") + ": the template's 450x300 and " + to +
                               " differ in aspect ratio; --stretch scales the axes apart\n");
        EXPECT_FALSE(QFile::exists(Path("out.wtp"))) << to;
    }

    // A width of 0 leaves nothing to divide by. The target 10x10 would not match any aspect
    // either, and the message shows that the empty area is reported first.
    drawn.area = {0, 300};
    Written("empty.wtp", drawn);
    const Outcome empty = RunTool({"scale", "--to", "10x10", Path("empty.wtp"), Path("out.wtp")});
    EXPECT_EQ(empty.exitCode, 2);
    EXPECT_EQ(empty.err, Path("empty.wtp") + ": the template's work area 0x300 holds no pixels\n");

    // Going from 1x1 to a square keeps the aspect, so the run gets as far as the coordinates.
    // There 1e300 times 2e9 is 2e309, above the largest double of about 1.8e308, and the tool has
    // to refuse instead of storing an infinity.
    drawn.area = {1, 1};
    drawn.pairs[0].source.p.x = 1e300;
    Written("huge.wtp", drawn);
    const Outcome huge =
        RunTool({"scale", "--to", "2000000000x2000000000", Path("huge.wtp"), Path("out.wtp")});
    EXPECT_EQ(huge.exitCode, 2);
    EXPECT_EQ(huge.err,
              Path("huge.wtp") +
                  ": a coordinate grows beyond the largest number on 2000000000x2000000000\n");
    EXPECT_FALSE(QFile::exists(Path("out.wtp")));
}

// The copy to draw on fits the views, its aspect kept; a picture that fits is kept whole.
TEST_F(TemplateTool, PreviewFitsThePictureWithinTheViews) {
    // The limits are 450 wide and 520 high. 900x600 is halved because of its width and 600x1040
    // because of its height. For 451x2 the factor 450/451 turns the height into 1.996, which has
    // to round to 2 and not drop to 1.
    const struct {
        QSize picture, preview;
    } cases[] = {
        {{900, 600}, {450, 300}},   // landscape: the width decides
        {{600, 1040}, {300, 520}},  // portrait: the height decides
        {{451, 2}, {450, 2}},
        {{300, 200}, {300, 200}},
    };
    for (const auto& c : cases) {
        QImage picture(c.picture, QImage::Format_RGB32);
        picture.fill(qRgb(40, 90, 160));
        // Every other pixel of the top row is white, a pattern that resampling would blur. It lets
        // the comparison below show that a picture which already fits is kept pixel for pixel.
        for (int x = 0; x < picture.width(); x += 2) picture.setPixel(x, 0, qRgb(255, 255, 255));
        ASSERT_TRUE(picture.save(Path("photo.png")));
        const Outcome run = RunTool({"preview", "-q", Path("photo.png"), Path("small.bmp")});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(run.err, "");
        QImage got;
        ASSERT_EQ(LoadPictureFile(Path("small.bmp"), got).status, BitmapStatus::Ok);
        EXPECT_EQ(got.size(), c.preview);
        // The bottom row has one flat colour, so its middle pixel must come through exactly,
        // whatever the scaling does to the striped top row.
        EXPECT_EQ(got.pixel(got.width() / 2, got.height() - 1), qRgb(40, 90, 160));
        if (c.picture == c.preview) {
            EXPECT_EQ(got, picture);
        }
    }
    const Outcome bad = RunTool({"preview", Path("missing.png"), Path("small.bmp")});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(bad.err.startsWith(Path("missing.png") + ": No such file"))
        << bad.err.toStdString();
}

// The template of a moment: source lines kept, target lines on their way; the ends are
// the stored lines exactly, and reversing twice gives the file back.
TEST_F(TemplateTool, LerpAndReverse) {
    // The first pair is a plain shift by (4, 4). The second turns a horizontal line of length 100
    // about its centre (150, 100) into a vertical one, which makes the two kinds of line motion
    // give different results.
    TemplateData stored;
    stored.area = {450, 520};
    stored.fixBorders = 1;
    stored.pairs = {Pair({10, 20}, {30, 40}, {14, 24}, {34, 44}, 0xFF, 0),
                    Pair({100, 100}, {200, 100}, {150, 50}, {150, 150}, 0xFF00, 1)};
    ASSERT_TRUE(WriteTemplateFile(Path("t.wtp"), stored));
    const QByteArray original = bmp::Read(Path("t.wtp"));

    // The comparison is of whole files, so the moment 1 has to return the stored target lines
    // without any rounding.
    ASSERT_EQ(RunTool({"lerp", Path("t.wtp"), "1", Path("one.wtp")}).exitCode, 0);
    EXPECT_EQ(bmp::Read(Path("one.wtp")), original);
    // The polar motion must give the source lines exactly at 0 as well, so the points are compared
    // for equality and not within a tolerance.
    ASSERT_EQ(RunTool({"lerp", "--lines", "polar", Path("t.wtp"), "0", Path("zero.wtp")}).exitCode,
              0);
    TemplateData zero;
    ASSERT_EQ(ReadTemplateFileAsStored(Path("zero.wtp"), zero), TemplateStatus::Ok);
    EXPECT_EQ(zero.pairs[1].target.p, stored.pairs[1].source.p);
    EXPECT_EQ(zero.pairs[1].target.q, stored.pairs[1].source.q);

    ASSERT_EQ(RunTool({"lerp", Path("t.wtp"), "0.5", Path("half.wtp")}).exitCode, 0);
    ASSERT_EQ(RunTool({"lerp", "--lines=polar", Path("t.wtp"), "0.5", Path("turn.wtp")}).exitCode,
              0);
    TemplateData half, turn;
    ASSERT_EQ(ReadTemplateFileAsStored(Path("half.wtp"), half), TemplateStatus::Ok);
    ASSERT_EQ(ReadTemplateFileAsStored(Path("turn.wtp"), turn), TemplateStatus::Ok);
    // Halfway, the target starts at (12, 22), the middle between (10, 20) and (14, 24), while the
    // source has not moved.
    EXPECT_EQ(half.pairs[0].source.p, stored.pairs[0].source.p);
    EXPECT_EQ(half.pairs[0].target.p, (Vector2D{12, 22}));
    EXPECT_EQ(half.pairs[1].target.p, (Vector2D{125, 75}));  // straight: the line shrinks
    // Polar: the horizontal line turns a quarter of the way to vertical, keeping its length.
    const Vector2D d = turn.pairs[1].target.q - turn.pairs[1].target.p;
    // The direction goes from 0 to 90 degrees, so at 0.5 it is 45 degrees, whose tangent is 1.
    // Moving the ends straight would instead give a line from (125, 75) to (175, 125), only about
    // 70.7 long. The tolerances allow for rounding in the angle functions.
    EXPECT_NEAR(std::hypot(d.x, d.y), 100, 1e-9);
    EXPECT_NEAR(std::atan2(d.y, d.x), std::atan(1.0), 1e-12);

    ASSERT_EQ(RunTool({"reverse", Path("t.wtp"), Path("back.wtp")}).exitCode, 0);
    TemplateData back;
    ASSERT_EQ(ReadTemplateFileAsStored(Path("back.wtp"), back), TemplateStatus::Ok);
    EXPECT_EQ(back.pairs[1].source.q, stored.pairs[1].target.q);
    EXPECT_EQ(back.pairs[1].target.q, stored.pairs[1].source.q);
    ASSERT_EQ(RunTool({"reverse", Path("back.wtp"), Path("again.wtp")}).exitCode, 0);
    EXPECT_EQ(bmp::Read(Path("again.wtp")), original);

    // A decimal comma, a value out of range, a nan and a word are all errors of the command line,
    // exit code 1, and no output is made.
    for (const char* bad : {"0,5", "1.5", "nan", "x"}) {
        const Outcome run = RunTool({"lerp", Path("t.wtp"), bad, Path("bad.wtp")});
        EXPECT_EQ(run.exitCode, 1) << bad;
        EXPECT_TRUE(
            run.err.startsWith("lintrope-template lerp: the moment T is a number from 0 to 1"))
            << run.err.toStdString();
    }
    EXPECT_EQ(
        RunTool({"lerp", "--lines", "spiral", Path("t.wtp"), "0.5", Path("bad.wtp")}).exitCode, 1);
    EXPECT_FALSE(QFile::exists(Path("bad.wtp")));
}

// A translation by (+5, +3) samples every pixel 5 left and 3 up.
TEST_F(TemplateTool, MapsOfATranslation) {
    // Both lines move by the same (5, 3), so the weights do not matter: whichever line dominates
    // at a pixel, the offset is the same.
    TemplateData moved;
    moved.area = {120, 100};
    moved.fixBorders = 0;
    moved.pairs = {Pair({30, 20}, {30, 80}, {35, 23}, {35, 83}, 0, 0),
                   Pair({90, 20}, {90, 80}, {95, 23}, {95, 83}, 0, 1)};
    ASSERT_TRUE(WriteTemplateFile(Path("moved.wtp"), moved));
    // With --relative the map stores the distance from a pixel to the place it samples, here (-5,
    // -3). The check below adds 5 and 3 and expects zero.
    ASSERT_EQ(RunTool({"map", "--relative", Path("moved.wtp"), Path("rel.flo")}).exitCode, 0);
    const QByteArray flo = bmp::Read(Path("rel.flo"));
    // A .flo file has a header of 12 bytes and then two 4-byte floats per pixel, so 120x100 pixels
    // make 96012 bytes.
    ASSERT_EQ(flo.size(), 12 + 8 * 120 * 100);
    int off = 0;
    for (qsizetype at = 12; at < flo.size(); at += 8) {
        // The floats are copied out of the byte array, which avoids reading them through a pointer
        // of another type. This assumes a little-endian host, the byte order of the format.
        float u = 0, v = 0;
        std::memcpy(&u, flo.constData() + at, 4);
        std::memcpy(&v, flo.constData() + at + 4, 4);
        off += std::abs(u + 5) > 1e-4f || std::abs(v + 3) > 1e-4f;
    }
    EXPECT_EQ(off, 0);

    // Absolute positions, as a .pfm on a picture's work area; ImageMagick reads it.
    ASSERT_TRUE(SavePicture(Path("wide.png"), QImage(500, 100, QImage::Format_RGB32),
                            PictureFormat::Png, -1));
    // The picture is 500 pixels wide but the template's area is 450x100, and the map is expected
    // to have the size of that area.
    TemplateData view = moved;
    view.area = {450, 100};
    ASSERT_TRUE(WriteTemplateFile(Path("view.wtp"), view));
    ASSERT_EQ(RunTool({"map", Path("view.wtp"), Path("wide.png"), Path("abs.pfm")}).exitCode, 0);
    QProcess convert;
    convert.start("convert", {Path("abs.pfm"), "-format", "%w x %h", "info:"});
    ASSERT_TRUE(convert.waitForFinished(30000));
    EXPECT_EQ(convert.readAllStandardOutput(), QByteArray("450 x 100"));
    const QByteArray pfm = bmp::Read(Path("abs.pfm"));
    // The length is taken from the exact header expected: PF for three channels, the size, and a
    // scale whose minus sign marks little-endian floats.
    const qsizetype header = QByteArray("PF\n450 100\n-1.0\n").size();
    float x = 0, y = 0;  // the first value stored is the bottom row's first pixel
    std::memcpy(&x, pfm.constData() + header, 4);
    std::memcpy(&y, pfm.constData() + header + 4, 4);
    // Rows are stored from the bottom up, so the first pixel is (0, 99) and its sample lies at
    // (-5, 96). The position left of the picture is kept as it is, not clamped to the edge.
    EXPECT_NEAR(x, -5, 1e-4);
    EXPECT_NEAR(y, 99 - 3, 1e-4);

    // Into a FIFO, which is written in place, the same bytes.
    ASSERT_EQ(::mkfifo(Path("fifo.pfm").toLocal8Bit().constData(), 0600), 0);
    // The reader has to be running first, since opening a FIFO for writing blocks until someone
    // opens it for reading. cat then ends when the tool closes its side. A FIFO also cannot be
    // filled by writing a temporary file and renaming it, which would put a plain file in its
    // place.
    QProcess reader;
    reader.setStandardOutputFile(Path("from-fifo.pfm"));
    reader.start("cat", {Path("fifo.pfm")});
    ASSERT_TRUE(reader.waitForStarted());
    ASSERT_EQ(RunTool({"map", Path("view.wtp"), Path("wide.png"), Path("fifo.pfm")}).exitCode, 0);
    ASSERT_TRUE(reader.waitForFinished(30000));
    EXPECT_EQ(bmp::Read(Path("from-fifo.pfm")), pfm);

    const Outcome bad = RunTool({"map", Path("moved.wtp"), Path("m.png")});
    EXPECT_EQ(bad.exitCode, 1);
    const Outcome frames = RunTool({"map", "--frames", "3", Path("moved.wtp"), Path("m.flo")});
    EXPECT_EQ(frames.exitCode, 1);
    EXPECT_FALSE(QFile::exists(Path("m.flo")));
}

// The mouth of the fold fixtures: a line raised until its end nears a fixed line folds
// the field at a small a, and a larger a smooths it.
TemplateData Mouth() {
    // The lines at x = 30 and x = 90 stay still, while the line numbered 7 rises from y = 60 to y
    // = 45. Its right end lies on the second fixed line, so at (90, 45) one pair asks for the
    // pixel itself and the other for the pixel at (90, 60). The two demands clash there, and that
    // tears the field.
    TemplateData mouth;
    mouth.area = {120, 100};
    mouth.pairs = {Pair({30, 20}, {30, 80}, {30, 20}, {30, 80}, 0, 0),
                   Pair({90, 20}, {90, 80}, {90, 20}, {90, 80}, 0, 1),
                   Pair({60, 60}, {90, 60}, {60, 45}, {90, 45}, 0, 7)};
    return mouth;
}

// The warp's own fold mask agrees with the check.
TEST_F(TemplateTool, CheckFindsFoldsAndTheWarpAgrees) {
    ASSERT_TRUE(WriteTemplateFile(Path("mouth.wtp"), Mouth()));
    const Outcome folded = RunTool({"check", "--mask", Path("mask.png"), Path("mouth.wtp")});
    EXPECT_EQ(folded.exitCode, 4);
    const QStringList lines = QString::fromLocal8Bit(folded.out).split('\n', Qt::SkipEmptyParts);
    // An ASSERT, because the lines are indexed below and a short output would read past the end of
    // the list.
    ASSERT_GE(lines.size(), 5) << folded.out.toStdString();
    // A cell lies between four neighbouring pixels, so 120x100 pixels have 119 * 99 = 11781 cells.
    EXPECT_TRUE(lines[0].startsWith("folded ") && lines[0].contains(" of 11781 cells ("))
        << lines[0].toStdString();
    EXPECT_NE(lines[0], "folded 0 of 11781 cells (0.000%)");
    // The pair is named by its stored number 7, not by its position 2 in the template.
    EXPECT_TRUE(lines.join('\n').contains("heaviest pair at the worst cell: number 7"));
    QImage mask;
    ASSERT_EQ(LoadPictureFile(Path("mask.png"), mask).status, BitmapStatus::Ok);
    EXPECT_EQ(mask.size(), QSize(120, 100));
    // Counts the white pixels of the mask, which must equal the number of folded cells in the
    // summary. The section call cuts the line before " (", which removes the percentage.
    int white = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 120; ++x) white += mask.pixel(x, y) == qRgb(255, 255, 255);
    EXPECT_EQ(QString("folded %1 of 11781 cells").arg(white), lines[0].section(" (", 0, 0));

    // The same lines at a = 10 fold nowhere, and the exit code changes from 4 to 0 with them.
    const Outcome smooth = RunTool({"check", "-a", "10", Path("mouth.wtp")});
    EXPECT_EQ(smooth.exitCode, 0);
    EXPECT_TRUE(smooth.out.startsWith("folded 0 of 11781 cells (0.000%)\n"));

    // The warp writes the same mask beside its result and says the same summary.
    ASSERT_TRUE(SavePicture(Path("in.png"), QImage(120, 100, QImage::Format_RGB32),
                            PictureFormat::Png, -1));
    QProcess warp;
    warp.start(LINTROPE_WARP_BIN, {"-q", "--fold-mask", Path("warp-mask.png"), Path("mouth.wtp"),
                                   Path("in.png"), Path("out.png")});
    ASSERT_TRUE(warp.waitForFinished(60000));
    EXPECT_EQ(warp.exitCode(), 0);
    // The summary of folds appears on standard error in spite of -q. It has to match the first
    // line of check, so both tools need the same default settings and the same way of counting.
    EXPECT_EQ(QString::fromLocal8Bit(warp.readAllStandardError()), lines[0] + "\n");
    EXPECT_EQ(bmp::Read(Path("warp-mask.png")), bmp::Read(Path("mask.png")));
    // The option is called --mask here and --fold-mask in lintrope-warp; the other tool's spelling
    // is a usage error.
    EXPECT_EQ(RunTool({"check", "--fold-mask", "x.png", Path("mouth.wtp")}).exitCode, 1);
}

// The named files do not exist, yet the exit code is 1 and not 2, so a bad command line is refused
// before any file is opened. Once a command is recognised, its name appears in both the message
// and the hint about help.
TEST(TemplateToolUsage, BadCommandLinesSayWhatWasWrongAndWhereHelpIs) {
    const struct {
        QStringList args;
        QString what, usage;
    } bad[] = {
        {{}, "lintrope-template: no command given", "Try 'lintrope-template --help' for more."},
        {{"print", "t.wtp"},
         "lintrope-template: unknown command 'print'",
         "Try 'lintrope-template --help' for more."},
        {{"-q", "dump", "t.wtp"},
         "lintrope-template: unknown option -q; options follow the command",
         "Try 'lintrope-template --help' for more."},
        {{"dump"},
         "lintrope-template dump: expected TEMPLATE, got 0 file names",
         "Try 'lintrope-template dump --help' for more."},
        {{"dump", "a", "b"},
         "lintrope-template dump: expected TEMPLATE, got 2 file names",
         "Try 'lintrope-template dump --help' for more."},
        {{"dump", "-x", "a"},
         "lintrope-template dump: unknown option -x",
         "Try 'lintrope-template dump --help' for more."},
        {{"dump", "--to", "1x1", "a"},
         "lintrope-template dump: unknown option --to",
         "Try 'lintrope-template dump --help' for more."},
        {{"build", "a", "b", "c"},
         "lintrope-template build: expected [TEXT|-] OUTPUT, got 3 file names",
         "Try 'lintrope-template build --help' for more."},
        {{"build", "a.txt", "-"},
         "lintrope-template build: the template is written to a file, not to -",
         "Try 'lintrope-template build --help' for more."},
        {{"scale", "--to", "1x1", "a"},
         "lintrope-template scale: expected TEMPLATE OUTPUT, got 1 file name",
         "Try 'lintrope-template scale --help' for more."},
        {{"scale", "a", "b"},
         "lintrope-template scale: --to WxH is required",
         "Try 'lintrope-template scale --help' for more."},
        {{"scale", "a", "b", "--to"},
         "lintrope-template scale: --to needs a value",
         "Try 'lintrope-template scale --help' for more."},
        {{"scale", "--stretch=yes", "--to", "1x1", "a", "b"},
         "lintrope-template scale: --stretch takes no value",
         "Try 'lintrope-template scale --help' for more."},
        {{"scale", "--to", "0x10", "a", "b"},
         "lintrope-template scale: --to takes WxH, whole numbers from 1 up, not '0x10'",
         "Try 'lintrope-template scale --help' for more."},
        {{"scale", "--to", "1,5x10", "a", "b"},
         "lintrope-template scale: --to takes WxH, whole numbers from 1 up, not '1,5x10'",
         "Try 'lintrope-template scale --help' for more."},
        {{"scale", "--to", "10x10", "a", "-"},
         "lintrope-template scale: the template is written to a file, not to -",
         "Try 'lintrope-template scale --help' for more."},
    };
    for (const auto& c : bad) {
        const Outcome run = RunTool(c.args);
        EXPECT_EQ(run.exitCode, 1) << c.args.join(' ').toStdString();
        // The two lines are compared whole, so any further output on standard error fails the
        // test.
        EXPECT_EQ(run.err, c.what + "\n" + c.usage + "\n");
        EXPECT_EQ(run.out, "") << c.args.join(' ').toStdString();
    }
}

TEST(TemplateToolUsage, HelpAndVersionAnswerOnStandardOutput) {
    // A request for help wins over the other arguments: build with two names and -h between them
    // prints its help and runs nothing. A fragment of each text is checked, so the rest of the
    // wording can change freely.
    const struct {
        QStringList args;
        QString start;
        const char* mentions;
    } asks[] = {
        {{"--help"}, "usage: lintrope-template COMMAND", "scale [-q] --to WxH"},
        {{"-h"}, "usage: lintrope-template COMMAND", "build [-q] [TEXT|-] OUTPUT"},
        {{"dump", "--help"}, "usage: lintrope-template dump", "fix-borders N"},
        {{"build", "a", "-h", "b"}, "usage: lintrope-template build", "line number"},
        {{"scale", "--help"}, "usage: lintrope-template scale", "sqrt(sx * sy)"},
    };
    for (const auto& ask : asks) {
        const Outcome help = RunTool(ask.args);
        EXPECT_EQ(help.exitCode, 0) << ask.args.join(' ').toStdString();
        EXPECT_TRUE(help.out.startsWith(ask.start.toUtf8())) << help.out.toStdString();
        EXPECT_TRUE(help.out.contains(ask.mentions)) << ask.args.join(' ').toStdString();
        EXPECT_EQ(help.err, "");
    }
    for (const QStringList& args : {QStringList{"--version"}, QStringList{"scale", "--version"}}) {
        const Outcome version = RunTool(args);
        EXPECT_EQ(version.exitCode, 0);
        // The line is compared in full, so a new version number has to be entered here too.
        EXPECT_EQ(version.out, "lintrope-template 0.1.1.1\n");
    }
}

// "--" ends the options, so that a file whose name starts with '-' can be named; names
// that are not UTF-8 reach their files.
TEST_F(TemplateTool, NamesAreTakenAsGiven) {
    const QByteArray original =
        Written("t.wtp", {{40, 30}, 1, {Pair({1, 2}, {3, 4}, {5, 6}, {7, 8}, 9, 10)}});
    // A plain relative name is needed here, because a full path starts with a slash and could not
    // be mistaken for an option.
    ASSERT_TRUE(QFile::copy(Path("t.wtp"), Path("-q.wtp")));
    const Outcome dashed = RunHere({"dump", "--", "-q.wtp"});
    EXPECT_EQ(dashed.exitCode, 0) << dashed.err.toStdString();
    EXPECT_TRUE(dashed.out.startsWith("lintrope-template 1\nsize 40 30\n"));

    // The byte 0xE9, octal 351, is not valid UTF-8 on its own. The shell makes such names with
    // printf and gets the tool's path as $0. Joining the three commands with && turns the first
    // failure into the exit code of the whole chain. The last command scales to the size the
    // template already has, so the end result must equal the original file.
    QProcess tool;
    tool.setWorkingDirectory(dir.path());
    // The shell hands the tool the bytes as they are; QProcess would encode them as UTF-8.
    tool.start("/bin/sh",
               {"-c",
                "\"$0\" dump t.wtp > \"$(printf 'caf\\351.txt')\" && "
                "\"$0\" build \"$(printf 'caf\\351.txt')\" \"$(printf 'caf\\351.wtp')\" && "
                "\"$0\" scale --to 40x30 \"$(printf 'caf\\351.wtp')\" "
                "\"$(printf 'r\\351sultat.wtp')\"",
                LINTROPE_TEMPLATE_BIN});
    ASSERT_TRUE(tool.waitForFinished(60000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    QFile result;
    const QByteArray name = QFile::encodeName(dir.path()) + "/r\xe9sultat.wtp";
    // The file is opened by its raw bytes through the system call, and QFile takes over the
    // descriptor and closes it.
    const int fd = ::open(name.constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(result.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
    EXPECT_EQ(result.readAll(), original);
    // QTemporaryDir cannot remove names it cannot decode.
    for (const char* made : {"/caf\xe9.txt", "/caf\xe9.wtp", "/r\xe9sultat.wtp"})
        ::unlink((QFile::encodeName(dir.path()) + made).constData());
}

}  // namespace

namespace {

// The fold fixtures whose fields are not clean for another reason than the mouth's.
class FieldTool : public TemplateTool {
protected:
    // Writes three templates that exercise different answers of check and map: a mirrored line,
    // lines of overflowing length, and no lines at all.
    void SetUp() override {
        TemplateTool::SetUp();
        TemplateData reversed;
        reversed.area = {120, 100};
        // The line at x = 90 keeps its place but has its ends swapped, which turns its
        // surroundings upside down while the line at x = 30 holds still. A larger a does not undo
        // such a reversal.
        reversed.pairs = {Pair({30, 20}, {30, 80}, {30, 20}, {30, 80}, 0, 0),
                          Pair({90, 20}, {90, 80}, {90, 80}, {90, 20}, 0, 1)};
        ASSERT_TRUE(WriteTemplateFile(Path("reversed.wtp"), reversed));
        // Lines so long that no pixel's position is a finite number.
        TemplateData huge;
        huge.area = {120, 100};
        huge.pairs = {Pair({0, 0}, {1e308, 1e308}, {0, 0}, {-1e308, 1e308}, 0, 0)};
        ASSERT_TRUE(WriteTemplateFile(Path("huge.wtp"), huge));
        TemplateData empty;
        empty.area = {120, 100};
        ASSERT_TRUE(WriteTemplateFile(Path("empty.wtp"), empty));
    }
};

TEST_F(FieldTool, AFieldWithCellsOfNoPositionIsNotClean) {
    const Outcome check = RunTool({"check", Path("huge.wtp")});
    // Cells without a position count against the field just as folds do, so the exit code is 4
    // here as well.
    EXPECT_EQ(check.exitCode, 4);
    EXPECT_TRUE(check.out.contains("\nundefined 11781 (cells with no position)\n"))
        << check.out.toStdString();

    const Outcome map = RunTool({"map", Path("huge.wtp"), Path("h.flo")});
    EXPECT_EQ(map.exitCode, 2);
    EXPECT_TRUE(map.err.startsWith(Path("huge.wtp") + ": the map has no finite value at "))
        << map.err.toStdString();
    EXPECT_FALSE(QFile::exists(Path("h.flo")));
    // A file already there stays as it was, and nothing is left beside it.
    {
        // The inner block closes the file before the tool runs, so that its text is on the disk by
        // then.
        QFile old(Path("old.pfm"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old map");
    }
    EXPECT_EQ(RunTool({"map", Path("huge.wtp"), Path("old.pfm")}).exitCode, 2);
    EXPECT_EQ(bmp::Read(Path("old.pfm")), QByteArray("old map"));
    // Names that begin with a dot are listed only with QDir::Hidden; without that flag the list
    // would be empty even if a temporary file had been left.
    EXPECT_TRUE(QDir(dir.path()).entryList({".lt*"}, QDir::Files | QDir::Hidden).isEmpty());
    // With --nan-outside the same field can be written, its missing positions stored as nan. The
    // last four bytes checked below are the second value of the last pixel.
    ASSERT_EQ(RunTool({"map", "--nan-outside", Path("huge.wtp"), Path("h.flo")}).exitCode, 0);
    const QByteArray flo = bmp::Read(Path("h.flo"));
    ASSERT_EQ(flo.size(), 12 + 8 * 120 * 100);
    float last = 0;
    std::memcpy(&last, flo.constData() + flo.size() - 4, 4);
    EXPECT_TRUE(std::isnan(last));
}

TEST_F(FieldTool, TheHintOfALargerAIsGivenOnlyWhereItHelps) {
    const Outcome reversed = RunTool({"check", Path("reversed.wtp")});
    EXPECT_EQ(reversed.exitCode, 4);
    EXPECT_FALSE(reversed.out.contains("a larger a")) << reversed.out.toStdString();

    ASSERT_TRUE(WriteTemplateFile(Path("mouth.wtp"), Mouth()));
    // At a = 0.001 ten and a hundred times a change the mouth's folds by a few cells; from
    // a = 0.1, a hundred times a undoes them.
    EXPECT_FALSE(RunTool({"check", Path("mouth.wtp")}).out.contains("a larger a"));
    // The hint tries ten and a hundred times the given a. Starting from 0.1 these are 1 and 10,
    // and at 10 the mouth has no folds left.
    const Outcome folded = RunTool({"check", "-a", "0.1", Path("mouth.wtp")});
    EXPECT_TRUE(folded.out.contains("a larger a smooths the field: a = 1 folds ") &&
                folded.out.contains(", a = 10 folds 0 "))
        << folded.out.toStdString();
}

TEST_F(FieldTool, RefusalsSayWhatIsWrong) {
    const Outcome empty = RunTool({"check", Path("empty.wtp")});
    EXPECT_EQ(empty.exitCode, 2);
    EXPECT_EQ(empty.err, Path("empty.wtp") + ": the template has no pairs\n");
    // JPEG would not keep the mask's pixels exact, and a mask name with this ending is refused as
    // a usage error before anything is written.
    const Outcome lossy = RunTool({"check", "--mask", Path("m.jpg"), Path("reversed.wtp")});
    EXPECT_EQ(lossy.exitCode, 1);
    EXPECT_FALSE(QFile::exists(Path("m.jpg")));
    // That is 2^40 pixels, far over the limit, so the size has to be refused before memory for the
    // field is requested.
    const Outcome huge = RunTool({"check", "--size", "1048576x1048576", Path("reversed.wtp")});
    EXPECT_EQ(huge.exitCode, 1);
    EXPECT_TRUE(huge.err.contains("larger than the 268 megapixels")) << huge.err.toStdString();
}

// A warp that cannot write its picture writes no mask either.
TEST_F(FieldTool, AFailedWarpLeavesNoFoldMask) {
    ASSERT_TRUE(SavePicture(Path("in.png"), QImage(120, 100, QImage::Format_RGB32),
                            PictureFormat::Png, -1));
    QProcess warp;
    // The template folds, so there would be a mask to write, but the folder of the picture does
    // not exist. The picture's failure decides the exit code, 3.
    warp.start(LINTROPE_WARP_BIN, {"-q", "--fold-mask", Path("mask.png"), Path("reversed.wtp"),
                                   Path("in.png"), Path("no/dir/out.png")});
    ASSERT_TRUE(warp.waitForFinished(60000));
    EXPECT_EQ(warp.exitCode(), 3);
    EXPECT_FALSE(QFile::exists(Path("mask.png")));
}

}  // namespace

namespace {

// lintrope-warp --frames --exact-ends writes the input itself at t = 0, as a morph does.
TEST_F(FieldTool, ExactEndsOfAWarpSequenceIsTheInput) {
    QImage in(120, 100, QImage::Format_RGB32);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 120; ++x) in.setPixel(x, y, qRgb(x * 2, y * 2, (x * y) & 0xFF));
    ASSERT_TRUE(SavePicture(Path("in.png"), in, PictureFormat::Png, -1));
    // Both runs write the same names, so the second replaces the frames of the first. Without the
    // option frame 0 must differ from the input, which proves that the equality in the second run
    // comes from --exact-ends and not from a warp that happens to change nothing.
    for (const bool exact : {false, true}) {
        QStringList args = {"-q",           "--frames",      "3", Path("reversed.wtp"),
                            Path("in.png"), Path("f_%d.png")};
        if (exact) args.prepend("--exact-ends");
        QProcess warp;
        warp.start(LINTROPE_WARP_BIN, args);
        ASSERT_TRUE(warp.waitForFinished(60000));
        ASSERT_EQ(warp.exitCode(), 0) << warp.readAllStandardError().toStdString();
        QImage first;
        ASSERT_EQ(LoadPictureFile(Path("f_0.png"), first).status, BitmapStatus::Ok);
        EXPECT_EQ(first == in, exact);
    }
}

}  // namespace
