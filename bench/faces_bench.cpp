// Faces on two 6000 x 4000 photographs (real faces, enlarged from the test crops onto a
// photograph-sized canvas, kept as JPEG in memory): loading the model, apart from decoding
// both pictures and finding their faces and landmarks. The window's 450 x 520 pictures for
// comparison. model_MB is what the loaded model adds to the resident size.
//
// The figure the user waits for is BM_LoadModel + BM_DecodeAndFindTwo24MpPhotos.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QBuffer>
#include <QPainter>
#include <map>
#include <memory>

#include "face_landmarks.h"

namespace {

double PeakMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// The face crop enlarged to the canvas's height, on a canvas of the crop's mean colour.
QImage Photo(const char* name, QSize size) {
    const QImage face = QImage(QStringLiteral(FACES_BENCH_DATA "/%1").arg(QLatin1String(name)))
                            .convertToFormat(QImage::Format_RGB32);
    const QImage large = face.scaledToHeight(size.height(), Qt::SmoothTransformation);
    QImage canvas(size, QImage::Format_RGB32);
    canvas.fill(face.scaled(1, 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).pixel(0, 0));
    QPainter(&canvas).drawImage((size.width() - large.width()) / 2, 0, large);
    return canvas;
}

QByteArray Jpeg(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return bytes;
}

struct Pictures {
    QByteArray jpeg[2];
    QImage decoded[2];
};

const Pictures& PicturesOf(QSize size) {
    static std::map<std::pair<int, int>, std::unique_ptr<Pictures>> made;
    auto& slot = made[{size.width(), size.height()}];
    if (!slot) {
        slot = std::make_unique<Pictures>();
        const char* names[2] = {"astronaut_face.jpg", "hopper_face.jpg"};
        for (int i = 0; i < 2; ++i) {
            slot->jpeg[i] = Jpeg(Photo(names[i], size));
            slot->decoded[i] =
                QImage::fromData(slot->jpeg[i]).convertToFormat(QImage::Format_RGB32);
        }
    }
    return *slot;
}

const FaceModel& Model() {
    static FaceModel model;
    if (!model.IsLoaded()) model.Load();
    return model;
}

void CheckOneFace(benchmark::State& state, const FaceSearch& search) {
    if (!search.error.isEmpty() || search.faces.size() != 1)
        state.SkipWithError("not one face found");
}

void BM_LoadModel(benchmark::State& state) {
    const double before = PeakMb();
    for (auto _ : state) {
        FaceModel model;
        if (!model.Load()) state.SkipWithError(model.Error().toStdString().c_str());
        benchmark::DoNotOptimize(model);
    }
    state.counters["model_MB"] = PeakMb() - before;
}
BENCHMARK(BM_LoadModel)->Unit(benchmark::kMillisecond)->Iterations(3);

// Both pictures already decoded: the search alone.
void BM_FindFacesTwo(benchmark::State& state) {
    const QSize size(int(state.range(0)), int(state.range(1)));
    const Pictures& pictures = PicturesOf(size);
    const FaceModel& model = Model();
    if (!model.IsLoaded()) return state.SkipWithError(model.Error().toStdString().c_str());
    for (auto _ : state)
        for (const QImage& picture : pictures.decoded)
            CheckOneFace(state, FindFaces(picture, model));
}
BENCHMARK(BM_FindFacesTwo)
    ->Args({450, 520})
    ->Args({6000, 4000})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// What a command does after loading the model: decode both JPEG photographs and search.
void BM_DecodeAndFindTwo24MpPhotos(benchmark::State& state) {
    const Pictures& pictures = PicturesOf(QSize(6000, 4000));
    const FaceModel& model = Model();
    if (!model.IsLoaded()) return state.SkipWithError(model.Error().toStdString().c_str());
    for (auto _ : state) {
        for (const QByteArray& jpeg : pictures.jpeg) {
            const QImage picture = QImage::fromData(jpeg).convertToFormat(QImage::Format_RGB32);
            CheckOneFace(state, FindFaces(picture, model));
        }
    }
}
BENCHMARK(BM_DecodeAndFindTwo24MpPhotos)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
