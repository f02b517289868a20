// Writing a 30-frame sequence of 450 x 520 (the window's work area) as each kind of
// video: the time per frame, from the first frame given to the file complete, and the
// file's size. The rise of the peak resident size is worth reading for one kind run
// alone (--benchmark_filter=gif): a GIF keeps every frame until its palette is made.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <vector>

#include "video_scene.h"
#include "video_writer.h"

namespace {

constexpr int Width = 450, Height = 520, Frames = 30;

const std::vector<QImage>& Scene() {
    static const std::vector<QImage> frames = [] {
        std::vector<QImage> f;
        for (int k = 0; k < Frames; ++k) f.push_back(video_scene::SceneFrame(k, Width, Height));
        return f;
    }();
    return frames;
}

// Processor time of every thread of the process: the encoders run threads of their own,
// and on a busy machine this says more than the wall time.
double CpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

double PeakMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

void BM_WriteVideo(benchmark::State& state, const char* name) {
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    const std::vector<QImage>& frames = Scene();
    // Once the frames exist: the benchmark runs this function more than once.
    static const double before = PeakMb();
    QElapsedTimer wall;
    wall.start();
    const double cpu = CpuMs();
    for (auto _ : state) {
        QString reason;
        auto writer =
            VideoWriter::Open(path, {VideoKindOfName(path), Width, Height, 25, Frames}, &reason);
        bool ok = writer != nullptr;
        for (int k = 0; k < Frames && ok; ++k) ok = writer->Add(frames[k], &reason);
        if (!ok || !writer->Finish(&reason)) {
            state.SkipWithError(qPrintable(reason));
            return;
        }
    }
    const double framesWritten = double(state.iterations()) * Frames;
    state.counters["wall_ms_per_frame"] = wall.nsecsElapsed() / 1e6 / framesWritten;
    state.counters["cpu_ms_per_frame"] = (CpuMs() - cpu) / framesWritten;
    state.counters["file_kB"] = QFile(path).size() / 1024.0;
    state.counters["peak_rise_MB"] = PeakMb() - before;
}

BENCHMARK_CAPTURE(BM_WriteVideo, mp4, "morph.mp4")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_WriteVideo, webm, "morph.webm")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_WriteVideo, gif, "morph.gif")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
