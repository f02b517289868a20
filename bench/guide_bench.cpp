// Time to read the brief guide and to show it with all of its text laid out, for guides
// of several shapes and sizes. The figures should grow about linearly with the size,
// whatever the shape. (The view itself shows as soon as the blocks in sight are laid out
// and lays out the rest in steps while the program runs.)

#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QTemporaryFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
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
// and shows them with its limit of 64 MB: a file of NUL bytes at the limit, a link to
// /dev/zero, and 400,000 runs of one character each in alternating formats (2.4 MB).
constexpr qint64 GuideLimit = 64 * 1024 * 1024;
const char* const HostileNames[] = {"nul_64mb", "dev_zero", "one_char_runs"};

QByteArray Hostile(int shape) {
    if (shape == 0) return QByteArray(GuideLimit, '\0');
    QByteArray rtf = "{\\rtf1\\ansi ";
    for (int i = 0; i < 400000; ++i) rtf += i % 2 ? "{\\b a}" : "{\\i b}";
    return rtf + "}";
}

void BM_GuideHostile(benchmark::State& state) {
    const int shape = static_cast<int>(state.range(0));
    QTemporaryFile temp;
    QString path = "/dev/zero";
    if (shape != 1) {
        if (!temp.open() || temp.write(Hostile(shape)) < 0) return state.SkipWithError("temp file");
        temp.close();
        path = temp.fileName();
    }
    for (auto _ : state) {
        auto view = std::make_unique<QTextEdit>();
        view->setReadOnly(true);
        view->resize(673, 401);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return state.SkipWithError("open");
        const GuideBytes read = ReadGuideBytes(file, GuideLimit);
        if (read.status == GuideBytes::Read) ShowGuide(read.bytes, *view);
        view->show();
        QApplication::processEvents();
        QTextDocument& doc = *view->document();
        benchmark::DoNotOptimize(doc.documentLayout()->blockBoundingRect(doc.lastBlock()));
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
    state.SetLabel(HostileNames[shape]);
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (int shape = 0; shape < 4; ++shape)
        for (int kb : {64, 256, 1024, 4096}) b->Args({shape, kb * 1024});
    b->Unit(benchmark::kMillisecond)->MinTime(0.2);
}

BENCHMARK(BM_GuideRead)->Apply(Sizes);
BENCHMARK(BM_GuideShow)->Apply(Sizes);
BENCHMARK(BM_GuideHostile)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(0.5);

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
