/*
 * Tests loading and saving of bitmap files by building small files byte by byte, loading them and
 * comparing the pixels, status and error reason with what was put in. Two parameterised suites
 * take their cases from tables, one of files that must load and one of files that must be refused
 * with the caller's image unchanged. Further tests feed the loader from pipes written by a second
 * thread, where a watchdog turns a hang into a failure, and make saves fail to see that the old
 * file survives. The last test checks conversion between image pixels and the program's own colour
 * values.
 */
#include "bitmap_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "bmp_builder.h"
#include "color.h"
#include "color_raster.h"
#include "full_disk.h"

namespace {

using bmp::Grid;  // 0x00RRGGBB, top row first

// One well-formed file: the spec is built into bytes, and expected holds the colours it must load
// as, top row first even where the file stores its rows bottom up.
struct Variant {
    const char* name;
    bmp::Spec spec;
    Grid expected;
};

// GoogleTest finds this by argument type and uses it to describe a failing case by name, not by a
// dump of the struct's bytes.
void PrintTo(const Variant& v, std::ostream* os) {
    *os << v.name;
}

// Three pixels of 24 bits take 9 bytes, which the format pads to 12, so a reader that ignores row
// padding goes wrong in the second row. The colours are unsymmetrical, so swapped channels or
// flipped rows show up too.
const Grid Colors3x2 = {{0xFF0000, 0x00FF00, 0x0000FF}, {0x123456, 0xFFFFFF, 0x000000}};
const std::vector<std::uint32_t> Palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF,
                                            0xFFFF00, 0x808080, 0x102030, 0xFFFFFF};

// Looks each index up in Palette to get the expected colours. There is no range check, so indices
// must stay below 8.
Grid Indexed(const Grid& indices) {
    Grid out;
    for (const auto& row : indices) {
        out.emplace_back();
        for (std::uint32_t i : row) out.back().push_back(Palette[i]);
    }
    return out;
}

using bmp::Plain;

std::vector<Variant> Variants() {
    // The widths are chosen to leave rows uneven: 5 pixels of 8 bits fill 5 bytes, padded to 8; 5
    // of 4 bits end in half a byte; 9 of 1 bit spill one pixel into a second byte.
    const Grid idx8 = {{0, 1, 2, 3, 4}, {5, 6, 7, 1, 2}};
    const Grid idx4 = {{1, 2, 3, 4, 5}, {6, 7, 0, 1, 2}, {3, 3, 3, 3, 3}};
    const Grid idx1 = {{0, 1, 0, 1, 1, 0, 0, 1, 1}, {1, 1, 1, 0, 0, 0, 1, 0, 1}};
    // This file has its own two-colour palette, where index 1 is white. Indexed() would turn 1
    // into red, so the expected grid is worked out separately.
    const std::vector<std::uint32_t> mono = {Palette[0], Palette[7]};
    Grid mono1;
    for (const auto& row : idx1) {
        mono1.emplace_back();
        for (std::uint32_t i : row) mono1.back().push_back(i ? 0xFFFFFF : 0x000000);
    }

    // Run-length data is stored bottom row first, so the run of 1s comes first here but last in
    // the expected grid. The byte count has to be passed along with the literal because the data
    // contains zero bytes.
    bmp::Spec rle8;
    rle8.width = 4;
    rle8.height = 2;
    rle8.bits = 8;
    rle8.compression = 1;
    rle8.palette = Palette;
    // bottom row: a run of four 1s; top row: four literal indices; end of bitmap
    rle8.pixelData = QByteArray("\x04\x01\x00\x00\x00\x04\x02\x03\x05\x06\x00\x01", 12);

    bmp::Spec rle4;
    rle4.width = 6;
    rle4.height = 1;
    rle4.bits = 4;
    rle4.compression = 2;
    rle4.palette = Palette;
    rle4.pixelData = QByteArray("\x06\x12\x00\x01", 4);  // 1 2 1 2 1 2

    // The masks describe the layout that plain 32-bit pixels already have, so the pixel data stays
    // as it is and the same colours are expected.
    bmp::Spec fields = Plain(Colors3x2, 32, false);
    fields.compression = 3;
    fields.masks = {0x00FF0000, 0x0000FF00, 0x000000FF};

    return {
        {"bits24", Plain(Colors3x2, 24, false), Colors3x2},
        {"bits24_top_down", Plain(Colors3x2, 24, true), Colors3x2},
        {"bits32", Plain(Colors3x2, 32, false), Colors3x2},
        {"bits32_bit_fields", fields, Colors3x2},
        {"bits8", Plain(idx8, 8, false, Palette), Indexed(idx8)},
        {"bits8_top_down", Plain(idx8, 8, true, Palette), Indexed(idx8)},
        {"bits4", Plain(idx4, 4, false, Palette), Indexed(idx4)},
        {"bits1", Plain(idx1, 1, false, mono), mono1},
        {"rle8", rle8, Indexed({{2, 3, 5, 6}, {1, 1, 1, 1}})},
        {"rle4", rle4, Indexed({{1, 2, 1, 2, 1, 2}})},
    };
}

class BitmapVariants : public testing::TestWithParam<Variant> {
protected:
    QTemporaryDir dir;
};

TEST_P(BitmapVariants, LoadsEveryPixelAndSavesBack) {
    const Variant& v = GetParam();
    const QString path = dir.filePath("in.bmp");
    ASSERT_TRUE(bmp::Write(path, bmp::Build(v.spec)));
    QImage image;
    const BitmapLoad load = LoadBitmapFile(path, image);
    ASSERT_EQ(load.status, BitmapStatus::Ok);
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    // The size is asserted, not just expected, because the loop below indexes the expected grid by
    // the image's own width and height.
    ASSERT_EQ(image.height(), static_cast<int>(v.expected.size()));
    ASSERT_EQ(image.width(), static_cast<int>(v.expected[0].size()));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            EXPECT_EQ(image.pixel(x, y) & 0xFFFFFF, v.expected[y][x]) << "pixel " << x << "," << y;

    // Whatever the name, the result is written as a bitmap the loader reads again.
    const QString out = dir.filePath("result.ico");
    // The .ico ending would mislead a writer that picks its format from the file name; the BM
    // signature is checked next to show that it did not.
    ASSERT_TRUE(SaveBitmapFile(out, image));
    EXPECT_TRUE(bmp::Read(out).startsWith("BM"));
    QImage again;
    ASSERT_EQ(LoadBitmapFile(out, again).status, BitmapStatus::Ok);
    EXPECT_EQ(again, image);
    // The resolution is kept too: the same file saves the same bytes in every program.
    EXPECT_EQ(again.dotsPerMeterX(), image.dotsPerMeterX());
    // Comparing two QImages does not look at their resolution, so it needs checks of its own.
    EXPECT_EQ(again.dotsPerMeterY(), image.dotsPerMeterY());
    ASSERT_TRUE(SaveBitmapFile(dir.filePath("again.bmp"), again));
    EXPECT_EQ(bmp::Read(dir.filePath("again.bmp")), bmp::Read(out));
}

// The names become part of the test names, so they may hold only letters, digits and underscores
// and must differ within the table.
INSTANTIATE_TEST_SUITE_P(Table, BitmapVariants, testing::ValuesIn(Variants()),
                         [](const testing::TestParamInfo<Variant>& i) { return i.param.name; });

struct Broken {
    const char* name;
    QByteArray bytes;
};

void PrintTo(const Broken& b, std::ostream* os) {
    *os << b.name;
}

// Files that must all be refused as Invalid. Many start from a good picture with one field
// altered, so that the refusal can be traced to that field.
std::vector<Broken> BrokenFiles() {
    const QByteArray good = bmp::Build(Plain(Colors3x2, 24, false));
    bmp::Spec huge = Plain(Colors3x2, 24, false);
    huge.width = 100000;
    huge.height = 100000;
    // At 3 bytes a pixel one row would take 6442450941 bytes, more than 32 bits can hold, so a row
    // size worked out in 32-bit arithmetic would wrap.
    bmp::Spec wide = Plain(Colors3x2, 24, false);
    wide.width = 0x7FFFFFFF;
    wide.height = 1;
    bmp::Spec zero = Plain(Colors3x2, 24, false);
    zero.width = 0;
    bmp::Spec negative = Plain(Colors3x2, 24, false);
    negative.width = -3;
    bmp::Spec oddBits = Plain(Colors3x2, 24, false);
    oddBits.bits = 7;
    // 60000 x 60000 is 3.6 thousand million pixels, past a signed 32-bit count, while the stream
    // holds nothing but the end-of-bitmap mark.
    bmp::Spec rleHuge;
    rleHuge.width = 60000;
    rleHuge.height = 60000;
    rleHuge.bits = 8;
    rleHuge.compression = 1;
    rleHuge.palette = Palette;
    rleHuge.pixelData = QByteArray("\x00\x01", 2);
    // At four bytes a pixel this picture would take exactly 1 GiB.
    bmp::Spec rleLarge = rleHuge;
    rleLarge.width = 16384;  // within the allocation limit, but not from 64 bytes
    rleLarge.height = 16384;
    QByteArray notBm = good;
    notBm[0] = 'X';
    QByteArray oddInfo = good;
    // Byte 14, just after the file header, is the low byte of the info header's size; 200 is not
    // the size of any known header.
    oddInfo[14] = char(200);
    const Grid idx = {{0, 1}, {1, 0}};
    // A negative height means top row first, which the format does not allow for run-length data.
    // The stream itself is a proper run of two pixels and an end mark, so only the sign is wrong.
    bmp::Spec rleTopDown = rleHuge;
    rleTopDown.width = 2;
    rleTopDown.height = -1;
    rleTopDown.pixelData = QByteArray("\x02\x01\x00\x01", 4);
    // The height is positive again, leaving the 8-bit run-length coding on 4-bit pixels as the
    // fault.
    bmp::Spec rle8On4Bits = rleTopDown;
    rle8On4Bits.height = 1;
    rle8On4Bits.bits = 4;
    // Bit fields are defined for 16 and 32 bits a pixel, not for 24.
    bmp::Spec fields24 = Plain(Colors3x2, 24, false);
    fields24.compression = 3;
    fields24.masks = {0xFF0000, 0xFF00, 0xFF};
    bmp::Spec jpeg = Plain(Colors3x2, 24, false);
    jpeg.compression = 4;
    QByteArray farPixels = good;  // pixels 4 GiB away, past any colour profile
    // Bytes 10 to 13 hold the offset of the pixels, low byte first, so this reads as 0xFFFFFF00,
    // 256 bytes short of 4 GiB.
    farPixels.replace(10, 4, QByteArray("\x00\xFF\xFF\xFF", 4));
    bmp::Spec rleEndless = rleTopDown;  // runs past the right edge, longer than any picture
    rleEndless.height = 2;
    rleEndless.pixelData = QByteArray("\x05\x03", 2).repeated(40);
    // With the 64-byte OS/2 header, compression 3 means Huffman coding and not bit fields, so the
    // header size has to be taken into account when the number is read.
    bmp::Spec os2Huffman = Plain(idx, 1, false, {0, 0xFFFFFF});
    os2Huffman.infoSize = 64;
    os2Huffman.compression = 3;
    return {
        {"empty", QByteArray()},
        {"just_bm", QByteArray("BM")},
        {"header_cut", good.left(20)},
        {"info_cut", good.left(40)},
        {"not_bm", notBm},
        {"png_signature", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
        {"icon", QByteArray("\0\0\1\0\1\0\x10\x10\0\0\1\0\x20\0", 14) + QByteArray(60, '\0')},
        {"huge_dimensions", bmp::Build(huge)},
        {"absurd_width", bmp::Build(wide)},
        {"rle_huge_dimensions", bmp::Build(rleHuge)},
        {"rle_large_from_a_tiny_file", bmp::Build(rleLarge)},
        {"zero_width", bmp::Build(zero)},
        {"negative_width", bmp::Build(negative)},
        {"seven_bits", bmp::Build(oddBits)},
        {"unknown_header_size", oddInfo},
        {"palette_bitmap_without_palette", bmp::Build(Plain(idx, 8, false))},
        {"rle_top_down", bmp::Build(rleTopDown)},
        {"rle8_on_4_bits", bmp::Build(rle8On4Bits)},
        {"bit_fields_on_24_bits", bmp::Build(fields24)},
        {"jpeg_inside", bmp::Build(jpeg)},
        {"os2_huffman", bmp::Build(os2Huffman)},
        {"pixels_far_past_the_palette", farPixels},
        {"run_length_stream_that_never_finishes", bmp::Build(rleEndless)},
    };
}

class BrokenBitmaps : public testing::TestWithParam<Broken> {
protected:
    QTemporaryDir dir;
};

TEST_P(BrokenBitmaps, AreInvalidPicturesAndChangeNothing) {
    const QString path = dir.filePath("broken.bmp");
    ASSERT_TRUE(bmp::Write(path, GetParam().bytes));
    // The image starts with known contents, so that a loader that clears or partly fills it before
    // failing is caught.
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(0x123456);
    const QImage before = image;
    const BitmapLoad load = LoadBitmapFile(path, image);
    EXPECT_EQ(load.status, BitmapStatus::Invalid);
    EXPECT_EQ(image, before);
}

INSTANTIATE_TEST_SUITE_P(Table, BrokenBitmaps, testing::ValuesIn(BrokenFiles()),
                         [](const testing::TestParamInfo<Broken>& i) { return i.param.name; });

// Ends the test binary when a test outlives a generous limit: a reader that never
// stops must fail the test rather than hang the run.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit)
        : thread_([this, limit] {
              std::unique_lock lock(mutex_);
              // The predicate covers a test that finishes before this thread begins to wait, as
              // well as spurious wake-ups; the result is false only when the limit passed with
              // finished_ still unset.
              if (!done_.wait_for(lock, limit, [this] { return finished_; })) {
                  std::fputs("watchdog: the test did not finish\n", stderr);
                  // Leaves without running destructors, since those would wait for the very thread
                  // that is stuck.
                  std::_Exit(1);
              }
          }) {}
    ~Watchdog() {
        {
            // Setting the flag under the mutex keeps the notification from falling between the
            // waiter's check and its sleep, which would delay the join until the limit.
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_one();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    // Declared last so that the mutex, condition and flag exist before the thread that uses them
    // starts.
    std::thread thread_;
};

// Writes prefix into a named pipe, then filler over and over until the reader
// closes its end; counts the bytes the reader could have taken.
class EndlessWriter {
public:
    // Returns at once; the open in the thread blocks until a reader opens the pipe, so the writer
    // can be created before the load. The filler must have between 1 and 4096 bytes: an empty one
    // would never fill the first block.
    EndlessWriter(const QString& fifo, QByteArray prefix, QByteArray filler)
        : thread_([this, path = fifo.toStdString(), prefix, filler] {
              const int fd = ::open(path.c_str(), O_WRONLY);
              if (fd < 0) return;
              pipeSize_ = fcntl(fd, F_GETPIPE_SZ);
              QByteArray block = prefix;
              while (block.size() < 4096) block += filler;
              for (;;) {
                  const ssize_t n = ::write(fd, block.constData(), block.size());
                  // Once the reader has closed its end the write fails, which is the only way out
                  // of the loop. This needs SIGPIPE to be ignored, or the signal would end the
                  // process.
                  if (n <= 0) break;
                  written_ += n;
                  // Blocks are made of whole fillers, so a two-byte run is not split or shifted
                  // between one block and the next.
                  block = filler.repeated(4096 / filler.size());
              }
              ::close(fd);
          }) {}
    ~EndlessWriter() {
        // Join() may already have been called, and joining a thread twice is an error.
        if (thread_.joinable()) thread_.join();
    }
    // Returns only after the reader has closed the pipe, so call it after the load; the counts are
    // final from then on.
    void Join() { thread_.join(); }
    long long Written() const { return written_; }
    long long PipeSize() const { return pipeSize_; }

private:
    std::atomic<long long> written_ = 0;
    std::atomic<long long> pipeSize_ = 0;
    std::thread thread_;
};

// Pipes and devices may never end. What does not begin like a bitmap is refused
// from its first bytes; a bitmap is read no further than its picture can take.
TEST(BitmapFile, EndlessInputsAreReadNoFurtherThanThePictureNeeds) {
    // Declared first and so destroyed last, which keeps the limit running while the writers are
    // joined.
    const Watchdog watchdog(std::chrono::seconds(120));
    std::signal(SIGPIPE, SIG_IGN);  // a closed pipe is a failed write for the writer
    QImage image;
    EXPECT_EQ(LoadBitmapFile("/dev/zero", image).status, BitmapStatus::Invalid);
    EXPECT_TRUE(image.isNull());

    bmp::Spec plain;
    plain.width = 64;
    plain.height = 32;
    // 54 bytes of headers and 32 rows of 192 bytes, which need no padding: 6198 bytes.
    const long long plainNeed = 54 + 64 * 3 * 32;
    bmp::Spec runs = plain;  // the stream never ends: runs past the right edge, for ever
    runs.bits = 8;
    runs.compression = 1;
    runs.palette = Palette;
    // Headers and eight palette entries of 4 bytes make 86; four bytes for each of the 2048
    // pixels, two for each row and two more bring the limit to 8344.
    const long long runsNeed = 54 + 8 * 4 + 4 * 64 * 32 + 2 * 32 + 2;
    const struct {
        const char* name;
        QByteArray prefix, filler;
        BitmapStatus status;
        long long need;
    } cases[] = {
        {"zeros", {}, QByteArray(1, '\0'), BitmapStatus::Invalid, BitmapHeadBytes},
        {"text", "not a picture\n", "more\n", BitmapStatus::Invalid, BitmapHeadBytes},
        {"bitmap_then_more", bmp::Build(plain), "\x7F", BitmapStatus::Ok, plainNeed},
        {"run_length_without_end", bmp::Build(runs), "\x05\x03", BitmapStatus::Invalid, runsNeed},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString fifo = dir.filePath(c.name);
        ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
        EndlessWriter writer(fifo, c.prefix, c.filler);
        QImage loaded;
        EXPECT_EQ(LoadBitmapFile(fifo, loaded).status, c.status);
        writer.Join();
        // What the pipe holds and one block the writer had under way were never read.
        EXPECT_LE(writer.Written(), c.need + writer.PipeSize() + 4096);
        EXPECT_EQ(loaded.isNull(), c.status != BitmapStatus::Ok);
        if (!loaded.isNull()) {
            EXPECT_EQ(loaded.size(), QSize(64, 32));
            // The header comes without pixels, so the picture is made of filler bytes alone. The
            // top right pixel is the last one in a bottom-up file, so its colour shows that the
            // whole picture was read.
            EXPECT_EQ(loaded.pixel(63, 0) & 0xFFFFFF, 0x7F7F7Fu);
        }
    }
}

// A pipe that sends a few bytes and then nothing, without ending: what is not a
// bitmap is refused from its signature, without waiting for more.
TEST(BitmapFile, StallingPipesAreRefusedFromTheirFirstBytes) {
    const Watchdog watchdog(std::chrono::seconds(120));
    QTemporaryDir dir;
    const QString fifo = dir.filePath("stalls");
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    std::mutex mutex;
    std::condition_variable read;
    bool done = false;
    std::thread writer([&] {
        const int fd = ::open(fifo.toLocal8Bit().constData(), O_WRONLY);
        if (fd < 0) return;
        // The pipe stays open after these six bytes until the load has returned, so the reader
        // sees neither more data nor an end. A loader that asked for a full header first would
        // hang here until the watchdog acts.
        if (::write(fd, "GIF89a", 6) == 6) {
            std::unique_lock lock(mutex);
            read.wait(lock, [&] { return done; });
        }
        ::close(fd);
    });
    QImage image;
    EXPECT_EQ(LoadBitmapFile(fifo, image).status, BitmapStatus::Invalid);
    {
        std::lock_guard lock(mutex);
        // If the writer is not waiting yet, it finds done already set and does not wait at all.
        done = true;
    }
    read.notify_one();
    writer.join();
}

TEST(BitmapFile, UnreadableFilesAreReadErrorsWithTheSystemsReason) {
    QTemporaryDir dir;
    QImage image;
    // A directory exists but cannot be read as a file, so it fails in another way than a missing
    // path.
    for (const QString& path : {dir.filePath("missing.bmp"), dir.path()}) {
        const BitmapLoad load = LoadBitmapFile(path, image);
        EXPECT_EQ(load.status, BitmapStatus::ReadError) << path.toStdString();
        EXPECT_FALSE(load.reason.isEmpty()) << path.toStdString();
        EXPECT_TRUE(image.isNull());
    }
}

TEST(BitmapFile, LargePhotographsLoad) {
    // Above Qt's default allocation limit, yet a real picture: 8200 x 8200 pixels,
    // run-length coded so that the file stays small.
    QTemporaryDir dir;
    const QString path = dir.filePath("large.bmp");
    bmp::Spec spec;
    spec.width = 8200;
    spec.height = 8200;
    spec.bits = 8;
    spec.compression = 1;
    spec.palette = {0x000000, 0x404040};
    // 41 runs of 200 pixels (0xC8) make 8200, and the end-of-line mark brings a row to 84 bytes,
    // so all the rows together take 688800.
    QByteArray row;
    for (int x = 0; x < 8200; x += 200) row += QByteArray("\xC8\x01", 2);
    row += QByteArray("\0\0", 2);
    spec.pixelData = row.repeated(8200);
    ASSERT_TRUE(bmp::Write(path, bmp::Build(spec)));
    constexpr long long QtDefaultLimit = 256LL * 1024 * 1024;  // Qt 6's own allocation limit
    // 268960000 bytes against 268435456: just past the default, so the test would lose its point
    // if the picture were made slightly smaller.
    ASSERT_GT(8200LL * 8200 * 4, QtDefaultLimit);
    QImage image;
    ASSERT_EQ(LoadBitmapFile(path, image).status, BitmapStatus::Ok);
    EXPECT_EQ(image.size(), QSize(8200, 8200));
    EXPECT_EQ(image.pixel(8199, 8199) & 0xFFFFFF, 0x404040u);
}

TEST(BitmapFile, FailedSaveLeavesTheOldFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("old.bmp");
    const QByteArray old = "previous contents";
    ASSERT_TRUE(bmp::Write(path, old));
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(0xFF00FF);

    // A disk that fills up half way: the size limit makes the write fail after the
    // file was created, the way a full disk does: a write cut short, then one that
    // fails with the system's reason (here "File too large" where a full disk says
    // "No space left on device"). Whatever the picture's shape, that reason is
    // given, and the old file stays.
    const QString tooLarge = QString::fromLocal8Bit(std::strerror(EFBIG));
    // Each of these needs more than 1000 bytes even at one byte a pixel, so the limit is always
    // hit; long and short rows make the write break off at different points in the picture.
    for (const QSize size : {QSize(64, 64), QSize(450, 520), QSize(6000, 4)}) {
        SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(0x336699);
        QString reason;
        {
            // Lives only for the save, so that the checks after the block run without the limit.
            FullDisk full(1000);
            EXPECT_FALSE(SaveBitmapFile(path, picture, &reason));
        }
        EXPECT_EQ(reason.toStdString(), tooLarge.toStdString());
        EXPECT_EQ(bmp::Read(path), old);
    }

    QString reason;
    EXPECT_FALSE(SaveBitmapFile(dir.filePath("no/such/dir/x.bmp"), image, &reason));
    // A directory in the target's place must make the save fail and must not be replaced. The
    // reason is left out here, as callers may do.
    EXPECT_FALSE(SaveBitmapFile(dir.path(), image));
    EXPECT_TRUE(QFileInfo(dir.path()).isDir());
}

TEST(ColorRaster, ConvertsToProgramColoursAndBack) {
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::black);
    image.setPixel(0, 0, qRgb(0x12, 0x34, 0x56));
    image.setPixel(2, 1, qRgb(0xFF, 0x00, 0x80));
    const std::vector<std::uint32_t> colors = ImageColors(image);
    // Colours come row by row: pixel (2, 1) of a 3-wide image is entry 1 * 3 + 2 = 5.
    EXPECT_EQ(colors[0], 0x00563412u) << "red in the low byte, blue in bits 16 to 23";
    EXPECT_EQ(colors[5], 0x008000FFu);
    EXPECT_EQ(ColorToRgb(0x00563412u), qRgb(0x12, 0x34, 0x56));

    QImage target(3, 2, QImage::Format_RGB32);
    target.fill(0x000000);
    // One colour for each pixel of the 2 x 1 area. White is the same in either byte order, so this
    // part checks only where the colours land.
    std::vector<std::uint32_t> changed(2, 0x00FFFFFF);
    StoreColors(changed, QRect(0, 0, 2, 1), target);
    EXPECT_EQ(target.pixel(1, 0) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(target.pixel(2, 0) & 0xFFFFFF, 0u) << "outside the area";
    EXPECT_EQ(target.pixel(0, 1) & 0xFFFFFF, 0u) << "outside the area";
    // Only columns 1 and 2 of row 1 lie inside the 3 x 2 image, so two colours come back instead
    // of 25.
    const std::vector<std::uint32_t> part = ImageColors(image, QRect(1, 1, 5, 5));
    EXPECT_EQ(part, (std::vector<std::uint32_t>{0x00000000u, 0x008000FFu}))
        << "clipped to the image";
}

}  // namespace
