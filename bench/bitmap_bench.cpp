// Opening a 6000 x 4000 24-bit photograph: from the file, and decoding alone from
// bytes already in memory (also as 16-bit bit fields); and saving it again. The peak resident size
// says how many copies of the picture loading holds at once.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstdint>

#include "bitmap_file.h"

namespace {

constexpr int Width = 6000, Height = 4000;
constexpr double PictureMb = double(Width) * Height * 4 / (1024 * 1024);  // as RGB32

void Put32(QByteArray& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.append(char(v >> (8 * i) & 0xFF));
}

double PeakMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// The resident size before any picture was loaded.
double BaselineMb() {
    static const double baseline = PeakMb();
    return baseline;
}

// A 24-bit bitmap of a colour gradient, written row by row.
QString PhotoFile() {
    BaselineMb();
    static QTemporaryDir dir;
    const QString path = dir.filePath("photo.bmp");
    if (QFile::exists(path)) return path;
    const std::uint32_t rowBytes = (Width * 3 + 3) / 4 * 4;
    QByteArray head("BM");
    Put32(head, 54 + rowBytes * Height);
    Put32(head, 0);
    Put32(head, 54);
    for (std::uint32_t v : {40u, std::uint32_t(Width), std::uint32_t(Height), 0x180001u, 0u,
                            rowBytes * Height, 2835u, 2835u, 0u, 0u})
        Put32(head, v);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    file.write(head);
    QByteArray row(rowBytes, '\0');
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            row[3 * x] = char(x);
            row[3 * x + 1] = char(y);
            row[3 * x + 2] = char(x + y);
        }
        file.write(row);
    }
    return path;
}

void LoadFile(benchmark::State& state) {
    const QString path = PhotoFile();
    for (auto _ : state) {
        QImage image;
        if (LoadBitmapFile(path, image).status != BitmapStatus::Ok) state.SkipWithError("refused");
        benchmark::DoNotOptimize(image.constBits());
    }
    // Peak memory above the start, in pictures: the file's bytes (3/4 of one) and
    // the picture itself.
    state.counters["picture_MB"] = PictureMb;
    state.counters["copies_at_peak"] = (PeakMb() - BaselineMb()) / PictureMb;
}

void DecodeBytes(benchmark::State& state) {
    QFile file(PhotoFile());
    if (!file.open(QIODevice::ReadOnly)) state.SkipWithError("no file");
    const QByteArray bytes = file.readAll();
    for (auto _ : state) {
        QImage image;
        if (DecodeBitmap(bytes, image).status != BitmapStatus::Ok) state.SkipWithError("refused");
        benchmark::DoNotOptimize(image.constBits());
    }
}

// The same photograph as 16-bit 5-6-5 bit fields, decoded from memory: every
// channel through its table of levels.
void DecodeBitFields565(benchmark::State& state) {
    const std::uint32_t rowBytes = (Width * 2 + 3) / 4 * 4;
    QByteArray bytes("BM");
    Put32(bytes, 66 + rowBytes * Height);
    Put32(bytes, 0);
    Put32(bytes, 66);
    for (std::uint32_t v : {40u, std::uint32_t(Width), std::uint32_t(Height), 0x100001u, 3u,
                            rowBytes * Height, 2835u, 2835u, 0u, 0u, 0xF800u, 0x07E0u, 0x001Fu})
        Put32(bytes, v);
    for (int y = 0; y < Height; ++y) {
        QByteArray row(rowBytes, '\0');
        for (int x = 0; x < Width; ++x) {
            const std::uint32_t p = (x * 7 + y) & 0xFFFF;
            row[2 * x] = char(p & 0xFF);
            row[2 * x + 1] = char(p >> 8);
        }
        bytes += row;
    }
    for (auto _ : state) {
        QImage image;
        if (DecodeBitmap(bytes, image).status != BitmapStatus::Ok) state.SkipWithError("refused");
        benchmark::DoNotOptimize(image.constBits());
    }
}

// Saving the photograph again: the file is written unbuffered, a block per row.
void SaveFile(benchmark::State& state) {
    QImage image;
    if (LoadBitmapFile(PhotoFile(), image).status != BitmapStatus::Ok)
        state.SkipWithError("refused");
    QTemporaryDir dir;
    const QString path = dir.filePath("saved.bmp");
    for (auto _ : state)
        if (!SaveBitmapFile(path, image)) state.SkipWithError("not saved");
}

BENCHMARK(LoadFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DecodeBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DecodeBitFields565)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SaveFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
