// Time to read the brief guide and to show it with all of its text laid out, for guides
// of several shapes and sizes. The figures should grow about linearly with the size,
// whatever the shape. (The view itself shows as soon as the blocks in sight are laid out
// and lays out the rest in steps while the program runs.)

#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>
#include <memory>

#include "guide_file.h"
#include "rtf_reader.h"

namespace {

// A guide of about `bytes` bytes: the header, `unit` repeated, the end.
QByteArray Guide(const QByteArray& unit, qsizetype bytes, const QByteArray& end = "}") {
    QByteArray rtf =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fmodern Courier New;}}";
    rtf.reserve(bytes + 64);
    while (rtf.size() < bytes) rtf += unit;
    return rtf + end;
}

// Every shape is built from its size, so that each benchmark makes its own file once.
QByteArray Shape(int shape, qsizetype bytes) {
    switch (shape) {
        case 0:  // many short runs in one paragraph
            return Guide("{\\b a}{\\i b}", bytes);
        case 1:  // many paragraphs of a few runs
            return Guide("Line with {\\b bold} and {\\f1 mono} text.\\par\n", bytes);
        case 2: {  // groups nested deeper and deeper, each with its own format
            QByteArray rtf = Guide("{\\b x{\\i y", bytes, "");
            return rtf + QByteArray(rtf.count('{'), '}');
        }
        default:  // one long line of plain words
            return Guide("word ", bytes);
    }
}

const char* const ShapeNames[] = {"runs", "paragraphs", "nesting", "long_line"};

void Label(benchmark::State& state) {
    state.SetLabel(ShapeNames[state.range(0)]);
    state.SetBytesProcessed(state.iterations() * state.range(1));
}

void BM_GuideRead(benchmark::State& state) {
    const QByteArray rtf = Shape(static_cast<int>(state.range(0)), state.range(1));
    for (auto _ : state) {
        QTextDocument doc;
        ReadRtf(rtf, doc);
        benchmark::DoNotOptimize(doc.characterCount());
    }
    Label(state);
}

// Reading into the guide's view, showing it and laying the whole text out.
void BM_GuideShow(benchmark::State& state) {
    const QByteArray rtf = Shape(static_cast<int>(state.range(0)), state.range(1));
    for (auto _ : state) {
        auto view = std::make_unique<QTextEdit>();
        view->setReadOnly(true);
        view->resize(673, 401);
        ReadRtf(rtf, *view->document());
        view->show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(view->document()->documentLayout()->documentSize());
        state.PauseTiming();  // the guide is never destroyed while the program runs
        view.reset();
        state.ResumeTiming();
    }
    Label(state);
}

// Hostile guides, from the file to the whole text laid out, as the guide window reads
// and shows them with its limit of 8 MB: a file of NUL bytes at the limit, a link to
// /dev/zero, 400,000 runs of one character each in alternating formats (2.4 MB), a
// million empty lines (plain), 250,000 empty paragraphs and 250,000 line breaks (rich),
// 500,000 short lines of text, 5,000 lines of 1638-point letters, and 8 MB of ordinary
// words, plain and rich. Those too long for the view show their start.
constexpr qint64 GuideLimit = 8 * 1024 * 1024;
const char* const HostileNames[] = {
    "nul_8mb",     "dev_zero",    "one_char_runs", "empty_lines_1mb", "empty_pars",
    "line_breaks", "short_lines", "huge_letters",  "words_8mb_plain", "words_8mb_rich"};
constexpr int HostileCount = 10;

QByteArray Repeated(QByteArray bytes, const QByteArray& unit, qsizetype size, const char* end) {
    bytes.reserve(size + 16);
    while (bytes.size() + unit.size() <= size) bytes += unit;
    return bytes + end;
}

// Ordinary prose: words of a few letters, a paragraph every hundred words.
QByteArray Words(qsizetype size, const QByteArray& paragraph) {
    static const char* const Vocabulary[] = {"the",    "warp",   "moves", "each", "pixel",
                                             "of",     "target", "from",  "a",    "place",
                                             "source", "line",   "pairs", "give", "drawn"};
    QByteArray bytes;
    bytes.reserve(size + 16);
    for (unsigned i = 1; bytes.size() < size; ++i) {
        bytes += Vocabulary[(i * 7919u) % 15];
        bytes += i % 100 ? QByteArray(" ") : paragraph;
    }
    bytes.truncate(size);
    return bytes;
}

QByteArray Hostile(int shape) {
    const QByteArray rtf = "{\\rtf1\\ansi ";
    switch (shape) {
        case 0:
            return QByteArray(GuideLimit, '\0');
        case 2: {
            QByteArray runs = rtf;
            for (int i = 0; i < 400000; ++i) runs += i % 2 ? "{\\b a}" : "{\\i b}";
            return runs + "}";
        }
        case 3:
            return QByteArray(1024 * 1024, '\n');
        case 4:
            return Repeated(rtf, "\\par\n", 250000 * 5, "}");
        case 5:
            return Repeated(rtf, "a\\line\n", 250000 * 8, "}");
        case 6:
            return Repeated("", "word\n", 500000 * 5, "");
        case 7:
            return Repeated(rtf + "\\fs3276 ", "x\\par\n", 5000 * 7, "}");
        case 8:
            return Words(GuideLimit, "\n");
        default:
            return rtf + Words(GuideLimit - rtf.size() - 1, "\\par\n") + "}";
    }
}

// The guide as the window reads and shows it, from an open file.
std::unique_ptr<QTextEdit> ShowFile(const QString& path) {
    auto view = std::make_unique<QTextEdit>();
    view->setReadOnly(true);
    view->resize(673, 401);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return nullptr;
    const GuideBytes read = ReadGuideBytes(file, GuideLimit);
    if (read.status == GuideBytes::Read) ShowGuide(read.bytes, *view);
    view->show();
    QApplication::processEvents();
    return view;
}

// The file of a hostile shape, or /dev/zero.
struct HostileFile {
    QTemporaryFile temp;
    QString path = "/dev/zero";
    explicit HostileFile(int shape) {
        if (shape == 1) return;
        if (!temp.open() || temp.write(Hostile(shape)) < 0) path.clear();
        temp.close();
        if (!path.isEmpty()) path = temp.fileName();
    }
};

void BM_GuideHostile(benchmark::State& state) {
    const int shape = static_cast<int>(state.range(0));
    const HostileFile file(shape);
    if (file.path.isEmpty()) return state.SkipWithError("temp file");
    for (auto _ : state) {
        auto view = ShowFile(file.path);
        if (!view) return state.SkipWithError("open");
        QTextDocument& doc = *view->document();
        benchmark::DoNotOptimize(doc.documentLayout()->blockBoundingRect(doc.lastBlock()));
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
    state.SetLabel(HostileNames[shape]);
}

// How long the program stops answering while a hostile guide is shown: the time to show
// it (shown_ms), then the longest single pass of the event loop (stall_ms) while the
// view lays out the rest of the text in steps, watched for two seconds.
void BM_GuideStall(benchmark::State& state) {
    const int shape = static_cast<int>(state.range(0));
    const HostileFile file(shape);
    if (file.path.isEmpty()) return state.SkipWithError("temp file");
    double shownMs = 0, stallMs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto view = ShowFile(file.path);
        if (!view) return state.SkipWithError("open");
        shownMs = clock.nsecsElapsed() / 1e6;
        qint64 longest = 0;
        for (QElapsedTimer watch; !watch.isValid() || watch.elapsed() < 2000;) {
            if (!watch.isValid()) watch.start();
            const qint64 before = clock.nsecsElapsed();
            QApplication::processEvents();
            longest = std::max(longest, clock.nsecsElapsed() - before);
        }
        stallMs = longest / 1e6;
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
    state.counters["shown_ms"] = shownMs;
    state.counters["stall_ms"] = stallMs;
    state.SetLabel(HostileNames[shape]);
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (int shape = 0; shape < 4; ++shape)
        for (int kb : {64, 256, 1024, 4096}) b->Args({shape, kb * 1024});
    b->Unit(benchmark::kMillisecond)->MinTime(0.2);
}

BENCHMARK(BM_GuideRead)->Apply(Sizes);
BENCHMARK(BM_GuideShow)->Apply(Sizes);
BENCHMARK(BM_GuideHostile)
    ->DenseRange(0, HostileCount - 1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);
BENCHMARK(BM_GuideStall)
    ->DenseRange(0, HostileCount - 1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
