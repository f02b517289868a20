/*
 * Checks written map files byte by byte. A row source makes every value from its own x and y,
 * WriteMap stores those rows in a temporary folder, and the file is read back so that floats at
 * computed offsets show which pixel and channel landed there. A swapped axis, channel or row order
 * therefore gives a wrong number. The last test covers format names and the sizes and paths that
 * are refused.
 */
#include "map_writers.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <bit>
#include <cstdint>
#include <cstring>

namespace {

// Puts four bytes together lowest first, so the result does not depend on the byte order of the
// host. The caller must keep at + 3 inside the array.
float FloatAt(const QByteArray& bytes, qsizetype at) {
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= std::uint32_t{static_cast<std::uint8_t>(bytes[at + i])} << (8 * i);
    return std::bit_cast<float>(bits);
}

// Channel values that say where they belong: x + 0.25 and y + 1000.
const MapRow Rows(int width) {
    // Captures width by value, since the returned function outlives this call. Both buffers must
    // hold width floats.
    return [width](int y, float* first, float* second) {
        for (int x = 0; x < width; ++x) {
            first[x] = static_cast<float>(x) + 0.25f;
            second[x] = static_cast<float>(y) + 1000.0f;
        }
    };
}

TEST(MapWriters, FloHoldsRowsTopDownAfterItsHeader) {
    QTemporaryDir dir;
    const QString path = dir.filePath("m.flo");
    ASSERT_TRUE(WriteMap(path, MapFormat::Flo, 5, 3, Rows(5), nullptr));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Two floats make 8 bytes a pixel: 12 + 8 * 15 = 132.
    ASSERT_EQ(bytes.size(), 12 + 8 * 5 * 3);
    EXPECT_EQ(bytes.left(4), QByteArray("PIEH"));
    // The explicit length keeps the zero bytes, at which a plain literal would end.
    EXPECT_EQ(bytes.mid(4, 8), QByteArray("\x05\0\0\0\x03\0\0\0", 8));
    // Row 2, column 4: its two values.
    EXPECT_EQ(FloatAt(bytes, 12 + 8 * (2 * 5 + 4)), 4.25f);
    EXPECT_EQ(FloatAt(bytes, 12 + 8 * (2 * 5 + 4) + 4), 1002.0f);
}

TEST(MapWriters, PfmHoldsThreeChannelsBottomUp) {
    QTemporaryDir dir;
    const QString path = dir.filePath("m.pfm");
    ASSERT_TRUE(WriteMap(path, MapFormat::Pfm, 4, 3, Rows(4), nullptr));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const QByteArray header = "PF\n4 3\n-1.0\n";
    ASSERT_TRUE(bytes.startsWith(header));
    ASSERT_EQ(bytes.size(), header.size() + 12 * 4 * 3);
    // The first row stored is the bottom one (y = 2).
    EXPECT_EQ(FloatAt(bytes, header.size() + 4), 1002.0f);
    // The third channel has no source and is stored as zero.
    EXPECT_EQ(FloatAt(bytes, header.size() + 8), 0.0f);
    // Skips two stored rows of 48 bytes, then three pixels of 12, to reach x = 3 of the top row.
    EXPECT_EQ(FloatAt(bytes, header.size() + 12 * 4 * 2 + 12 * 3), 3.25f);
    EXPECT_EQ(FloatAt(bytes, header.size() + 12 * 4 * 2 + 12 * 3 + 4), 1000.0f);

    // ImageMagick reads it, at its size.
    QProcess convert;
    convert.start("convert", {path, "-format", "%w x %h", "info:"});
    ASSERT_TRUE(convert.waitForFinished(30000)) << "is imagemagick installed?";
    EXPECT_EQ(convert.readAllStandardOutput(), QByteArray("4 x 3"));
}

TEST(MapWriters, NamesAndSizesThatCannotBeWritten) {
    // Starts as the other format, so the check for Flo proves that the call set it.
    MapFormat format = MapFormat::Pfm;
    EXPECT_TRUE(MapFormatOfName("a/b.FLO", format));
    EXPECT_EQ(format, MapFormat::Flo);
    EXPECT_TRUE(MapFormatOfName("b.pfm", format));
    EXPECT_EQ(format, MapFormat::Pfm);
    EXPECT_FALSE(MapFormatOfName("b.png", format));
    EXPECT_EQ(MapSizeProblem(MapFormat::Flo, 99999, 10), QString());
    EXPECT_FALSE(MapSizeProblem(MapFormat::Flo, 100000, 10).isEmpty());
    EXPECT_EQ(MapSizeProblem(MapFormat::Pfm, 100000, 10), QString());
    QTemporaryDir dir;
    QString reason;
    EXPECT_FALSE(
        WriteMap(dir.filePath("big.flo"), MapFormat::Flo, 100000, 1, Rows(100000), &reason));
    EXPECT_TRUE(reason.contains("at most 99999")) << reason.toStdString();
    // A refused width must not leave even an empty file.
    EXPECT_FALSE(QFile::exists(dir.filePath("big.flo")));
    EXPECT_FALSE(WriteMap(dir.filePath("no/dir/m.flo"), MapFormat::Flo, 2, 2, Rows(2), &reason));
}

}  // namespace
