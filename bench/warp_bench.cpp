// Speed of the field warp on a full 450 x 520 work area, beside the literal
// reference, with the ratio of the two; and the fold check, the positions of a map
// and the warp with its fold check, each beside the plain warp of the same area.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "folds.h"
#include "reference_warp.h"
#include "row_kernels.h"
#include "warp.h"

namespace {

constexpr WorkArea Area{450, 520};

ReferencePicture Picture() {
    ReferencePicture pic{Area.width, Area.height,
                         std::vector<std::uint32_t>(std::size_t{Area.width} * Area.height)};
    for (int y = 0; y < Area.height; ++y)
        for (int x = 0; x < Area.width; ++x)
            pic.Set(x, y,
                    ((x * 3) & 0xFF) | (((y * 5) & 0xFF) << 8) | ((((x + y) * 7) & 0xFF) << 16));
    return pic;
}

// Random pairs over the area, each end moved by up to 20 pixels of a 450-wide area.
std::vector<LinePair> Pairs(int count, WorkArea area = Area) {
    std::mt19937 rng(count);
    std::uniform_int_distribution<int> px(0, area.width - 1), py(0, area.height - 1), move(-20, 20);
    const double scale = area.width / double(Area.width);
    std::vector<LinePair> pairs;
    for (int i = 0; i < count; ++i) {
        const Vector2D p{double(px(rng)), double(py(rng))}, q{double(px(rng)), double(py(rng))};
        const Vector2D tp{p.x + scale * move(rng), p.y + scale * move(rng)},
            tq{q.x + scale * move(rng), q.y + scale * move(rng)};
        pairs.push_back({FeatureLine(i, ViewId::None, p, q, 0xFF, 0),
                         FeatureLine(i, ViewId::None, tp, tq, 0xFF, 0)});
    }
    return pairs;
}

WarpParams Params(int bTimesTen) {
    return {0.001, bTimesTen / 10.0, 0.5};
}

// Times run(pairs, params) on the row kernel build (RowKernel) the state names.
// Arguments: pairs, 10 b, the build, and (where given) 1 for the tiled kernels or 0
// for the pairs one by one over each row, as the engine weighed before it had tiles.
template <class Run>
void OnKernel(benchmark::State& state, Run run) {
    const std::vector<LinePair> pairs = Pairs(static_cast<int>(state.range(0)));
    const WarpParams params = Params(int(state.range(1)));
    const auto kernel = static_cast<RowKernel>(state.range(2));
    if (!RowKernelRuns(kernel)) {
        state.SkipWithError("this processor cannot run the kernel");
        return;
    }
    SetRowKernel(kernel);
    SetRowTiles(state.range(3) != 0);
    for (auto _ : state) run(pairs, params);
    SetRowTiles(true);
    ResetRowKernel();
}

void Engine(benchmark::State& state) {
    const ReferencePicture src = Picture();
    std::vector<std::uint32_t> out(src.pixels.size());
    OnKernel(state, [&](const std::vector<LinePair>& pairs, const WarpParams& params) {
        WarpImage(pairs.data(), static_cast<int>(pairs.size()), Area,
                  {src.pixels.data(), src.width, src.height, src.width},
                  {out.data(), src.width, src.height, src.width}, params, true, [](int) {});
        benchmark::DoNotOptimize(out.data());
    });
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The tiled kernel against the pairs one by one on the widest kernel, alternated within
// every iteration so that a change in the machine's load strikes both alike: the
// counter is the median of the iterations' ratios. Arguments: pairs and 10 b.
void TiledAgainstOneByOne(benchmark::State& state) {
    const ReferencePicture src = Picture();
    std::vector<std::uint32_t> out(src.pixels.size());
    const std::vector<LinePair> pairs = Pairs(static_cast<int>(state.range(0)));
    const WarpParams params = Params(int(state.range(1)));
    // Wall and processor milliseconds of one warp.
    const auto warp = [&](bool tiles) {
        SetRowTiles(tiles);
        const std::clock_t cpuStart = std::clock();
        const auto start = std::chrono::steady_clock::now();
        WarpImage(pairs.data(), static_cast<int>(pairs.size()), Area,
                  {src.pixels.data(), src.width, src.height, src.width},
                  {out.data(), src.width, src.height, src.width}, params, true, [](int) {});
        benchmark::DoNotOptimize(out.data());
        return std::pair{
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count(),
            1000.0 * double(std::clock() - cpuStart) / CLOCKS_PER_SEC};
    };
    std::vector<double> tiled, oneByOne, ratio, cpuRatio;
    for (auto _ : state) {
        const auto [oneMs, oneCpu] = warp(false);
        const auto [tiledMs, tiledCpu] = warp(true);
        oneByOne.push_back(oneMs);
        tiled.push_back(tiledMs);
        ratio.push_back(tiledMs / oneMs);
        cpuRatio.push_back(tiledCpu / oneCpu);
    }
    SetRowTiles(true);
    state.counters["1-by-1 ms"] = Median(oneByOne);
    state.counters["tiled ms"] = Median(tiled);
    state.counters["tiled/1-by-1"] = Median(ratio);
    state.counters["cpu tiled/1-by-1"] = Median(cpuRatio);
}

// The averaged positions alone, as the fold check and the maps need them.
void BM_SamplePositions(benchmark::State& state) {
    std::vector<double> sx(std::size_t{Area.width} * Area.height), sy(sx.size());
    OnKernel(state, [&](const std::vector<LinePair>& pairs, const WarpParams& params) {
        SamplePositions(pairs.data(), static_cast<int>(pairs.size()), Area, params, true, sx.data(),
                        sy.data(), [](int) {});
        benchmark::DoNotOptimize(sx.data());
        benchmark::DoNotOptimize(sy.data());
    });
}

// The whole fold check: positions, every cell's J with the mask, and the heaviest pair
// at the worst cell.
void BM_FoldCheck(benchmark::State& state) {
    std::vector<std::uint8_t> mask(std::size_t{Area.width} * Area.height);
    OnKernel(state, [&](const std::vector<LinePair>& pairs, const WarpParams& params) {
        const FoldCheck check = CheckFolds(pairs.data(), static_cast<int>(pairs.size()), Area,
                                           params, true, mask.data());
        benchmark::DoNotOptimize(check);
        benchmark::DoNotOptimize(mask.data());
    });
}

// The fold check and the maps beside the warp of the same area, on the widest kernel:
// arguments width, height and pairs; a = 0.001, b = 2, p = 0.5, fix borders on.
struct FoldBench {
    WorkArea area;
    std::vector<LinePair> pairs;
    WarpParams params{0.001, 2, 0.5};
    explicit FoldBench(const benchmark::State& state)
        : area{static_cast<int>(state.range(0)), static_cast<int>(state.range(1))},
          pairs(Pairs(static_cast<int>(state.range(2)), area)) {}
    int Count() const { return static_cast<int>(pairs.size()); }
    std::size_t Pixels() const { return std::size_t(area.width) * area.height; }
};

std::vector<std::uint32_t> Colours(WorkArea area) {
    std::vector<std::uint32_t> pixels(std::size_t(area.width) * area.height);
    for (int y = 0; y < area.height; ++y)
        for (int x = 0; x < area.width; ++x)
            pixels[std::size_t(y) * area.width + x] =
                ((x * 3) & 0xFF) | (((y * 5) & 0xFF) << 8) | ((((x + y) * 7) & 0xFF) << 16);
    return pixels;
}

// The cases of one size, each timed on its own within every iteration, so that a
// change in the machine's load strikes all of them alike; the ratios are taken within
// an iteration. Case 0 is the plain warp that the others are measured against.
const char* const FoldCaseNames[] = {"warp",         "check",     "map positions",
                                     "check before", "warp+fold", "warp+fold before"};
constexpr std::size_t FoldCaseCount = std::size(FoldCaseNames);

// Medians of the wall time, and of the ratios to the warp of the same iteration, of
// the wall time and of the processor time of all threads: on a busy machine the wall
// times wander, and the processor time shows the work itself.
struct FoldFigures {
    double ms[FoldCaseCount];
    double ratio[FoldCaseCount];
    double cpuRatio[FoldCaseCount];
};
std::vector<std::pair<std::string, FoldFigures>> foldFigures;  // in the order run

// The cases of one size, with what each needs: the pictures only for the warps, so
// that a case run alone holds no more than it must.
class FoldRun {
public:
    // For case only, or for all of them.
    explicit FoldRun(const FoldBench& f, std::size_t only = FoldCaseCount) : f_(f) {
        const bool all = only >= FoldCaseCount;
        if (all || only == 0 || only >= 4) {
            src_ = Colours(f.area);
            out_.resize(src_.size());
        }
        if (all || (only != 0 && only != 2)) mask_.resize(f.Pixels());
        if (all || only == 2) mapRow_.resize(2 * Width());
    }

    void Run(std::size_t which) {
        switch (which) {
            case 0:
                Warp();
                break;
            case 1:
                Check();
                break;
            case 2:
                Map();
                break;
            case 3:
                CheckWhole();
                break;
            case 4:
                WarpWithFolds();
                break;
            default:
                Check();
                Warp();
        }
    }

private:
    std::size_t Width() const { return std::size_t(f_.area.width); }
    SourceRaster In() const { return {src_.data(), f_.area.width, f_.area.height, f_.area.width}; }
    TargetRaster Out() { return {out_.data(), f_.area.width, f_.area.height, f_.area.width}; }

    void Warp() {
        WarpImage(f_.pairs.data(), f_.Count(), f_.area, In(), Out(), f_.params, true, [](int) {});
        benchmark::DoNotOptimize(out_.data());
    }
    // The check as lintrope-template check runs it: the report and the mask.
    void Check() {
        const FoldCheck c =
            CheckFolds(f_.pairs.data(), f_.Count(), f_.area, f_.params, true, mask_.data());
        benchmark::DoNotOptimize(c);
        benchmark::DoNotOptimize(mask_.data());
    }
    // The positions as a map takes them: row by row, each turned into a row of floats.
    void Map() {
        PositionRows(f_.pairs.data(), f_.Count(), f_.area, f_.params, true,
                     [&](int, const double* sx, const double* sy) {
                         for (std::size_t x = 0; x < Width(); ++x) {
                             mapRow_[2 * x] = static_cast<float>(sx[x]);
                             mapRow_[2 * x + 1] = static_cast<float>(sy[x]);
                         }
                         benchmark::DoNotOptimize(mapRow_.data());
                     });
    }
    // Before: the positions of the whole area held at once, then measured.
    void CheckWhole() {
        std::vector<double> sx(f_.Pixels()), sy(f_.Pixels());
        SamplePositions(f_.pairs.data(), f_.Count(), f_.area, f_.params, true, sx.data(), sy.data(),
                        {});
        const FoldReport r =
            FindFolds(sx.data(), sy.data(), f_.area.width, f_.area.height, mask_.data());
        benchmark::DoNotOptimize(r);
    }
    // lintrope-warp --fold-mask: the warp and the check in one pass (before: the check,
    // then the warp, case 5).
    void WarpWithFolds() {
        const FoldCheck c = WarpAndCheckFolds(f_.pairs.data(), f_.Count(), f_.area, In(), Out(),
                                              f_.params, true, mask_.data());
        benchmark::DoNotOptimize(c);
        benchmark::DoNotOptimize(out_.data());
    }

    const FoldBench& f_;
    std::vector<std::uint32_t> src_, out_;
    std::vector<std::uint8_t> mask_;
    std::vector<float> mapRow_;
};

void FoldCosts(benchmark::State& state) {
    const FoldBench f(state);
    const int w = f.area.width, h = f.area.height;
    FoldRun run(f);
    const bool warmFirst = f.Pixels() <= 1000000;
    std::vector<double> ms[FoldCaseCount], ratio[FoldCaseCount], cpuRatio[FoldCaseCount];
    for (auto _ : state) {
        double took[FoldCaseCount], cpu[FoldCaseCount];
        for (std::size_t i = 0; i < FoldCaseCount; ++i) {
            // A small area's case runs once untimed first, so that each is timed with
            // its own data in the cache rather than what the case before left there
            // (the whole position arrays of "check before" push the picture out).
            if (warmFirst) run.Run(i);
            const std::clock_t cpuStart = std::clock();
            const auto start = std::chrono::steady_clock::now();
            run.Run(i);
            took[i] =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            cpu[i] = double(std::clock() - cpuStart);
            ms[i].push_back(took[i]);
            ratio[i].push_back(took[i] / took[0]);
            cpuRatio[i].push_back(cpu[i] / cpu[0]);
        }
    }
    FoldFigures figures;
    for (std::size_t i = 0; i < FoldCaseCount; ++i) {
        figures.ms[i] = Median(ms[i]);
        figures.ratio[i] = Median(ratio[i]);
        figures.cpuRatio[i] = Median(cpuRatio[i]);
        state.counters[FoldCaseNames[i]] = figures.ratio[i];
    }
    foldFigures.emplace_back(
        std::to_string(w) + "x" + std::to_string(h) + " " + std::to_string(state.range(2)),
        figures);
}

// The peak memory of one case of FoldRun (the last argument), run once. The process's
// peak is the figure, so each case must run in a process of its own: run by
// bench/fold_memory.sh, which sets LINTROPE_FOLD_PEAK, and skipped otherwise.
void FoldPeak(benchmark::State& state) {
    if (!std::getenv("LINTROPE_FOLD_PEAK")) {
        state.SkipWithError("run alone, by bench/fold_memory.sh");
        return;
    }
    const FoldBench f(state);
    const std::size_t which = static_cast<std::size_t>(state.range(3));
    FoldRun run(f, which);
    for (auto _ : state) run.Run(which);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MB"] = usage.ru_maxrss / 1024.0;
}

void Reference(benchmark::State& state) {
    const ReferencePicture src = Picture();
    std::vector<LinePair> table = Pairs(static_cast<int>(state.range(0)));
    int count = static_cast<int>(table.size());
    table.resize(table.size() + 4);
    ReferencePicture out = src;
    for (auto _ : state) {
        ReferenceWarp(table, count, Area, src, out, Params(int(state.range(1))), true, nullptr);
        benchmark::DoNotOptimize(out.pixels.data());
    }
}

const std::vector<int64_t> PairCounts = {4, 20, 100};
const std::vector<int64_t> BTimesTen = {20, 15, 10, 5, 7};

const std::vector<int64_t> Kernels = {static_cast<int64_t>(RowKernel::Plain),
                                      static_cast<int64_t>(RowKernel::Avx2),
                                      static_cast<int64_t>(RowKernel::Avx512)};

// Each warp with the pairs one by one (0) and tiled (1), side by side.
// The processor time of all threads is kept as well: on a machine that other work
// shares, it moves less than the time on the clock.
BENCHMARK(Engine)
    ->ArgsProduct({PairCounts, BTimesTen, Kernels, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(TiledAgainstOneByOne)
    ->ArgsProduct({{100}, {20, 15, 7}})
    ->Iterations(41)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// Beside the warp of 100 pairs with b = 2.
BENCHMARK(BM_SamplePositions)
    ->ArgsProduct({{100}, {20}, Kernels, {1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FoldCheck)
    ->ArgsProduct({{100}, {20}, Kernels, {1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(FoldCosts)
    ->Args({450, 520, 4})
    ->Args({450, 520, 20})
    ->Args({450, 520, 100})
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(FoldCosts)
    ->Args({6000, 4000, 4})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(FoldPeak)
    ->ArgsProduct({{6000}, {4000}, {4}, {0, 1, 2, 3, 4, 5}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(Reference)
    ->ArgsProduct({PairCounts, BTimesTen})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// Keeps every run's time so that the table of ratios can be printed at the end.
class TableReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ms, cpuMs;
    void ReportRuns(const std::vector<Run>& runs) override {
        // With repetitions the median stands for the run.
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median") {
                    ms[name] = run.GetAdjustedRealTime();
                    cpuMs[name] = run.GetAdjustedCPUTime();
                }
            } else if (!ms.count(name)) {
                ms[name] = run.GetAdjustedRealTime();
                cpuMs[name] = run.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nWarp of a %d x %d work area, fix borders on, a = 0.001, p = 0.5\n", Area.width,
                Area.height);
    // The engine tiled against the pairs one by one (the engine before it had tiles), by
    // the clock and by the processor time of all its threads.
    std::printf("%6s %5s %8s %10s %10s %8s %11s %11s %10s %10s %8s\n", "pairs", "b", "kernel",
                "engine ms", "ref ms", "ref/eng", "1-by-1 ms", "tiled/1-by-1", "cpu ms",
                "1-by-1 cpu", "tiled/1-by-1");
    for (int64_t b : BTimesTen) {
        for (int64_t n : PairCounts) {
            const std::string args = "/" + std::to_string(n) + "/" + std::to_string(b);
            const auto r = reporter.ms.find("Reference" + args + "/iterations:1/real_time");
            for (int64_t k : Kernels) {
                const std::string engine = "Engine" + args + "/" + std::to_string(k);
                const std::string tiled = engine + "/1/process_time/real_time";
                const std::string old = engine + "/0/process_time/real_time";
                if (!reporter.ms.count(tiled) || !reporter.ms.count(old)) continue;
                const double e = reporter.ms[tiled], o = reporter.ms[old];
                const double ec = reporter.cpuMs[tiled], oc = reporter.cpuMs[old];
                const double ref = r == reporter.ms.end() ? 0 : r->second;
                std::printf(
                    "%6lld %5.1f %8s %10.2f %10.2f %8.1f %11.2f %11.2f %10.2f %10.2f %8.2f\n",
                    static_cast<long long>(n), b / 10.0, RowKernelName(static_cast<RowKernel>(k)),
                    e, ref, ref / e, o, e / o, ec, oc, ec / oc);
            }
        }
    }
    std::printf(
        "\nPositions and fold check of the same area, 100 pairs, b = 2, against its warp\n");
    std::printf("%8s %10s %14s %10s %12s %10s\n", "kernel", "warp ms", "positions ms", "ratio",
                "fold check ms", "ratio");
    for (int64_t k : Kernels) {
        const std::string args = "/100/20/" + std::to_string(k) + "/1/real_time";
        const auto w =
            reporter.ms.find("Engine/100/20/" + std::to_string(k) + "/1/process_time/real_time");
        const auto s = reporter.ms.find("BM_SamplePositions" + args);
        const auto f = reporter.ms.find("BM_FoldCheck" + args);
        if (w == reporter.ms.end() || s == reporter.ms.end() || f == reporter.ms.end()) continue;
        std::printf("%8s %10.2f %14.2f %10.2f %12.2f %10.2f\n",
                    RowKernelName(static_cast<RowKernel>(k)), w->second, s->second,
                    s->second / w->second, f->second, f->second / w->second);
    }
    std::printf(
        "\nFold check and map positions against the warp of the same area, widest kernel,\n"
        "b = 2, a = 0.001, fix borders on; medians of each case's ms and of its ratio\n"
        "to the warp of the same iteration, in wall time and below in processor time.\n"
        "Before: whole position arrays (check), and the check then the warp (warp+fold)\n");
    std::printf("%16s", "area pairs");
    for (const char* name : FoldCaseNames) std::printf(" %17s", name);
    std::printf("\n");
    for (const auto& [name, figures] : foldFigures) {
        std::printf("%16s", name.c_str());
        for (std::size_t i = 0; i < FoldCaseCount; ++i)
            std::printf(" %9.2f (%4.2fx)", figures.ms[i], figures.ratio[i]);
        std::printf("\n%16s", "processor time");
        for (std::size_t i = 0; i < FoldCaseCount; ++i)
            std::printf(" %9s (%4.2fx)", "", figures.cpuRatio[i]);
        std::printf("\n");
    }
    std::printf("widest kernel this processor runs: %s\n", RowKernelName(ActiveRowKernel()));
    // The weight shortcuts' margins, and so how many weights go to pow, follow it.
    std::printf("pow: %s, the weights no guard proved through %s\n",
                PowBuildName(RunningPowBuild()), WeightPowName());
#ifdef LINTROPE_CHECK_WEIGHTS
    // The checking build also counts what the guards accepted and what went to pow.
    const ReferencePicture src = Picture();
    std::vector<std::uint32_t> out(src.pixels.size());
    const std::vector<LinePair> pairs = Pairs(100);
    std::printf("\nWeights left to pow, 100 pairs, %s kernel\n", RowKernelName(ActiveRowKernel()));
    for (int64_t b : BTimesTen) {
        const std::uint64_t checked = CheckedWeightCount(), fallen = FallbackWeightCount();
        WarpImage(pairs.data(), 100, Area, {src.pixels.data(), src.width, src.height, src.width},
                  {out.data(), src.width, src.height, src.width}, Params(int(b)), true, [](int) {});
        const double accepted = double(CheckedWeightCount() - checked);
        const double left = double(FallbackWeightCount() - fallen);
        std::printf("b = %4.1f: %10.0f proved, %9.0f to pow (%.2f %%)\n", b / 10.0, accepted, left,
                    100 * left / std::max(accepted + left, 1.0));
    }
#endif
    return 0;
}
