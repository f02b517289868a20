/*
 * Pins down the binary template format and how its reader and writer behave when something is
 * wrong. Sample builds templates that are encoded, written, read back and compared by
 * ExpectSamePairs. The refusal table damages encoded bytes at fixed offsets and feeds them through
 * a real file, so a change of the layout must be followed in those offsets too. The remaining
 * tests deal with endless input, failed writes and file permissions.
 */
#include "template_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <QFile>
#include <QTemporaryDir>
#include <bit>
#include <cmath>
#include <csignal>
#include <thread>

#include "bmp_builder.h"
#include "full_disk.h"

namespace {

// Builds count pairs that differ by index, so a swapped or shifted record is noticed. The default
// area is the one most tests pass to the reader; another area yields a template that the reader
// finds incompatible with it.
TemplateData Sample(int count, WorkArea area = {450, 520}) {
    TemplateData data;
    data.area = area;
    data.fixBorders = 1;
    for (int i = 0; i < count; ++i) {
        // Colours and coordinates full of the bytes a text-mode file would mangle.
        const std::int32_t color = (i % 3 == 0) ? 0x001A0D0A : 0x00000000 + i * 0x0A0D1A;
        LinePair pair{
            FeatureLine(i, ViewId::None, {10.0 + i, 13.0}, {26.5, 0.1 * i}, color, PenSolid),
            FeatureLine(i, ViewId::None, {10.0, 26.0 + i}, {13.25, -1e-300}, color, PenSolid)};
        pair.source.active[0] = pair.target.active[1] = 1;  // not stored
        data.pairs.push_back(pair);
    }
    return data;
}

void ExpectSamePairs(const TemplateData& got, const TemplateData& sent) {
    // The assertion returns from this helper alone, before the loop could index past the end of
    // the shorter list.
    ASSERT_EQ(got.pairs.size(), sent.pairs.size());
    EXPECT_EQ(got.area.width, sent.area.width);
    EXPECT_EQ(got.area.height, sent.area.height);
    EXPECT_EQ(got.fixBorders, sent.fixBorders);
    for (std::size_t i = 0; i < got.pairs.size(); ++i) {
        const LinePair& g = got.pairs[i];
        const LinePair& s = sent.pairs[i];
        EXPECT_EQ(g.source.p, s.source.p) << i;
        EXPECT_EQ(g.source.q, s.source.q) << i;
        EXPECT_EQ(g.target.p, s.target.p) << i;
        EXPECT_EQ(g.target.q, s.target.q) << i;
        // A record stores one colour and one number for the whole pair, so both lines are held
        // against the sent source line. Pen style, active flags and view are not in the file: the
        // reader has to set them.
        for (const FeatureLine* line : {&g.source, &g.target}) {
            EXPECT_EQ(line->color, s.source.color) << i;
            EXPECT_EQ(line->number, s.source.number) << i;
            EXPECT_EQ(line->penStyle, PenSolid);
            EXPECT_EQ(line->active[0] | line->active[1], 0);
        }
        EXPECT_EQ(g.source.view, ViewId::Source);
        EXPECT_EQ(g.target.view, ViewId::Target);
    }
}

class TemplateFile : public testing::Test {
protected:
    QTemporaryDir dir;
    QString Path(const char* name) { return dir.filePath(name); }
};

TEST_F(TemplateFile, RoundTripsEveryByteValue) {
    for (int count : {0, 1, 10, 11, 13, 26, 100}) {
        const TemplateData sent = Sample(count);
        const QString path = Path("t.wtp");
        ASSERT_TRUE(WriteTemplateFile(path, sent));
        // The header takes 21 bytes: 8 of magic, 4 each for width and height, 1 flag and 4 for the
        // count. A pair takes 72: eight doubles, then 4 bytes each of colour and number. With 13
        // pairs that makes 957.
        EXPECT_EQ(QFileInfo(path).size(), 21 + 72 * count);
        TemplateData got;
        ASSERT_EQ(ReadTemplateFile(path, {450, 520}, got), TemplateStatus::Ok) << count;
        ExpectSamePairs(got, sent);
    }
}

TEST_F(TemplateFile, LayoutIsLittleEndianAndUnaligned) {
    // Sizes with two different nonzero bytes reveal the byte order: 0x0102 must come out as 02 01
    // 00 00.
    TemplateData data = Sample(1, {0x0102, 0x0A0B});
    data.pairs[0].source.p = {1.0, 0};
    data.pairs[0].source.color = 0x00332211;
    data.pairs[0].source.number = 7;
    const QByteArray bytes = EncodeTemplate(data);
    ASSERT_EQ(bytes.size(), 93);
    EXPECT_EQ(bytes.left(8), QByteArray("WRP_TEMP"));
    EXPECT_EQ(bytes.mid(8, 4), QByteArray("\x02\x01\0\0", 4));
    EXPECT_EQ(bytes.mid(12, 4), QByteArray("\x0B\x0A\0\0", 4));
    EXPECT_EQ(bytes[16], '\x01');
    EXPECT_EQ(bytes.mid(17, 4), QByteArray("\x01\0\0\0", 4)) << "N right after the flag";
    // 1.0 has the bits 0x3FF0000000000000, so in little-endian order F0 3F come last.
    EXPECT_EQ(bytes.mid(21, 8), QByteArray("\0\0\0\0\0\0\xF0\x3F", 8)) << "1.0 as a double";
    // The first record starts at 21 and its coordinates fill 64 bytes, which puts the colour at
    // 85, the number at 89 and the end at 93.
    EXPECT_EQ(bytes.mid(85, 4), QByteArray("\x11\x22\x33\0", 4));
    EXPECT_EQ(bytes.mid(89, 4), QByteArray("\x07\0\0\0", 4));
    data.fixBorders = 0;
    EXPECT_EQ(EncodeTemplate(data)[16], '\0');
}

TEST_F(TemplateFile, AsStoredTakesTheFilesOwnSizeAndAnyCoordinate) {
    TemplateData data = Sample(2, {6000, 4000});
    data.fixBorders = 7;
    data.pairs[1].source.p.x = std::nan("");
    const QByteArray bytes = EncodeTemplate(data);
    EXPECT_EQ(bytes[16], 7) << "the flag byte is written as held";
    TemplateData got;
    ASSERT_EQ(DecodeTemplateAsStored(bytes, got), TemplateStatus::Ok);
    EXPECT_EQ(got.area.width, 6000);
    EXPECT_EQ(got.fixBorders, 7);
    EXPECT_TRUE(std::isnan(got.pairs[1].source.p.x));
    // Compared as bytes because a NaN never equals itself as a double.
    EXPECT_EQ(EncodeTemplate(got), bytes);
    // The area matches here, so it is the NaN that the stricter DecodeTemplate refuses.
    EXPECT_EQ(DecodeTemplate(bytes, {6000, 4000}, got), TemplateStatus::Invalid);
    EXPECT_EQ(DecodeTemplateAsStored(bytes.left(bytes.size() - 1), got), TemplateStatus::Invalid);
}

TEST_F(TemplateFile, StoredValuesAreTakenAsTheyAre) {
    QByteArray bytes = EncodeTemplate(Sample(2));
    bytes[16] = 2;            // any nonzero flag means checked
    // Offset 89 is the low byte of the first pair's number; 0x2A is 42, which both lines of the
    // pair must receive.
    bytes[21 + 68] = '\x2A';  // pair numbers need not be 0..N-1
    TemplateData got;
    ASSERT_EQ(DecodeTemplate(bytes, {450, 520}, got), TemplateStatus::Ok);
    EXPECT_EQ(got.fixBorders, 2);
    EXPECT_EQ(got.pairs[0].source.number, 42);
    EXPECT_EQ(got.pairs[0].target.number, 42);
    // Bytes after the last record are never looked at.
    EXPECT_EQ(DecodeTemplate(bytes + QByteArray(500, 'x'), {450, 520}, got), TemplateStatus::Ok);
    EXPECT_EQ(got.pairs.size(), 2u);
}

// One damaged file and the status it must give. The name becomes part of the test's name, so it
// has to be unique and made of letters, digits and underscores.
struct Refusal {
    const char* name;
    QByteArray bytes;
    TemplateStatus status;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Refusal;
// without it a failure would print the raw bytes of the struct.
void PrintTo(const Refusal& r, std::ostream* os) {
    *os << r.name;
}

// Overwrites the count at offset 17 and leaves the records alone, so the two can disagree. The
// cast to unsigned gives the two's complement bytes: -1 becomes four 0xFF.
QByteArray WithCount(QByteArray bytes, std::int32_t n) {
    for (int i = 0; i < 4; ++i)
        bytes[17 + i] = char((static_cast<std::uint32_t>(n) >> (8 * i)) & 0xFF);
    return bytes;
}

// Sets coordinate k (0..7: source p, q, target p, q as x, y) of pair i.
QByteArray WithCoordinate(QByteArray bytes, int i, int k, double v) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
    // For pair 2 and k = 7, the target's q.y, the eight bytes start at 21 + 144 + 56 = 221.
    for (int b = 0; b < 8; ++b) bytes[21 + 72 * i + 8 * k + b] = char((bits >> (8 * b)) & 0xFF);
    return bytes;
}

// Nearly every entry spoils one thing in a valid template of three pairs. For count_101 another 98
// empty records are appended, making 101 in all, so that the limit of 100 is what refuses it and
// not a lack of data.
std::vector<Refusal> Refusals() {
    const QByteArray three = EncodeTemplate(Sample(3));
    QByteArray lower = three;
    lower.replace(0, 8, "wrp_temp");
    QByteArray zeroInMagic = three;
    zeroInMagic[3] = '\0';
    // Valid in itself, but made for 300x200 while the test reads with 450x520.
    QByteArray otherSize = EncodeTemplate(Sample(3, {300, 200}));
    return {
        {"lower_case_magic", lower, TemplateStatus::Invalid},
        {"magic_after_other_bytes", "xx" + three, TemplateStatus::Invalid},
        {"zero_inside_magic", zeroInMagic, TemplateStatus::Invalid},
        {"empty", QByteArray(), TemplateStatus::Invalid},
        {"magic_cut", three.left(5), TemplateStatus::Invalid},
        {"size_cut", three.left(13), TemplateStatus::Invalid},
        {"count_cut", three.left(19), TemplateStatus::Invalid},
        {"record_cut", three.left(three.size() - 1), TemplateStatus::Invalid},
        {"count_negative", WithCount(three, -1), TemplateStatus::Invalid},
        {"count_101", WithCount(three, 101) + QByteArray(72 * 98, '\0'), TemplateStatus::Invalid},
        {"count_huge", WithCount(three, 0x7FFFFFFF), TemplateStatus::Invalid},
        {"count_beyond_data", WithCount(three, 4), TemplateStatus::Invalid},
        // a warp cannot place a pixel by a line that has no place
        {"nan_source_x", WithCoordinate(three, 0, 0, std::nan("")), TemplateStatus::Invalid},
        {"inf_target_y", WithCoordinate(three, 2, 7, HUGE_VAL), TemplateStatus::Invalid},
        {"minus_inf_source_qx", WithCoordinate(three, 1, 2, -HUGE_VAL), TemplateStatus::Invalid},
        {"other_work_area", otherSize, TemplateStatus::Incompatible},
        // the sizes are compared before the count is even read
        {"other_work_area_bad_count", WithCount(otherSize, -5), TemplateStatus::Incompatible},
    };
}

class TemplateRefusals : public testing::TestWithParam<Refusal> {};

TEST_P(TemplateRefusals, ProduceNothing) {
    const Refusal& r = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath("bad.wtp");
    ASSERT_TRUE(bmp::Write(path, r.bytes));
    // Filled beforehand with five pairs, a number no entry of the table holds, so any change by
    // the reader is visible.
    TemplateData out = Sample(5);
    EXPECT_EQ(ReadTemplateFile(path, {450, 520}, out), r.status);
    EXPECT_EQ(out.pairs.size(), 5u) << "a refused file leaves the caller's data alone";
}

INSTANTIATE_TEST_SUITE_P(Table, TemplateRefusals, testing::ValuesIn(Refusals()),
                         [](const testing::TestParamInfo<Refusal>& i) { return i.param.name; });

TEST_F(TemplateFile, MessagesAreTheSystemsOwn) {
    EXPECT_STREQ(TemplateMessage(TemplateStatus::CannotOpen),
                 "Could not open the warping template.");
    EXPECT_STREQ(TemplateMessage(TemplateStatus::Invalid), "Invalid warping template file.");
    EXPECT_STREQ(TemplateMessage(TemplateStatus::Incompatible), "Incompatible image dimensions.");
    TemplateData out;
    EXPECT_EQ(ReadTemplateFile(Path("missing.wtp"), {450, 520}, out), TemplateStatus::CannotOpen);
    // A directory is reported like a missing file, not as an invalid template.
    EXPECT_EQ(ReadTemplateFile(dir.path(), {450, 520}, out), TemplateStatus::CannotOpen);
}

// Files that never end are read only as far as the largest template goes.
TEST_F(TemplateFile, EndlessInputsAreReadOnlySoFar) {
    TemplateData out;
    // Zeros fail at the magic, but the call returns at all only if the reader does not wait for
    // the end of the file.
    EXPECT_EQ(ReadTemplateFile("/dev/zero", {450, 520}, out), TemplateStatus::Invalid);

    // Otherwise the first write after the reader has closed the pipe would kill the whole test
    // process instead of failing with EPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    const QString fifo = Path("endless.wtp");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Opening a FIFO blocks until its other end is opened as well, so writer and reader need
    // separate threads.
    std::thread writer([fifo] {
        QFile pipe(fifo);
        if (!pipe.open(QIODevice::WriteOnly)) return;
        // The largest template allowed, 7221 bytes; what follows it counts as trailing bytes, so
        // the result is Ok.
        const QByteArray head = EncodeTemplate(Sample(100));
        pipe.write(head);
        // Writes on until the reader has gone (EPIPE; the signal is ignored).
        const QByteArray more(4096, 'x');
        while (pipe.write(more) == more.size() && pipe.flush()) {
        }
    });
    EXPECT_EQ(ReadTemplateFile(fifo, {450, 520}, out), TemplateStatus::Ok);
    // Returns only because the reader has closed its end by now, which makes the writer's loop
    // fail and stop.
    writer.join();
    EXPECT_EQ(out.pairs.size(), 100u);
}

TEST_F(TemplateFile, FailedWriteLeavesTheOldFile) {
    const QString path = Path("kept.wtp");
    ASSERT_TRUE(WriteTemplateFile(path, Sample(1)));
    const QByteArray old = bmp::Read(path);

    {
        // The inner scope ends the FullDisk before the old file is read back. The new template
        // needs 7221 bytes where the old one took 93.
        FullDisk full(500);
        EXPECT_FALSE(WriteTemplateFile(path, Sample(100)));
    }
    EXPECT_EQ(bmp::Read(path), old);

    EXPECT_FALSE(WriteTemplateFile(Path("no/such/dir/t.wtp"), Sample(1)));
    EXPECT_FALSE(WriteTemplateFile(dir.path(), Sample(1)));
}

TEST_F(TemplateFile, NewFilesAreReadableByOthers) {
    // Fixed for the test because a umask such as 077 in the calling shell could take the read
    // permission away; the old one is put back after the write.
    const mode_t old = umask(022);
    ASSERT_TRUE(WriteTemplateFile(Path("new.wtp"), Sample(1)));
    umask(old);
    EXPECT_TRUE(QFileInfo(Path("new.wtp")).permissions() & QFileDevice::ReadOther);
}

}  // namespace
