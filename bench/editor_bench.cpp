// Cost of the editor's work at one pointer move, with the table full (100 pairs) on a
// full 450 x 520 work area: a hover test over every end point, and one drag step, which
// refreshes the source view and draws all its lines again. The repaint of the view is
// included.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QStatusBar>
#include <QTimer>
#include <cstdlib>

#include "document_state.h"
#include "editor_model.h"
#include "image_view.h"
#include "line_rendering.h"
#include "mouse_editing.h"
#include "shape_widget.h"
#include "status_line.h"

namespace {

struct EditorWindow {
    QWidget window;
    ImageView* source = new ImageView(&window);
    ImageView* target = new ImageView(&window);
    ShapeWidget* swatches[3] = {new ShapeWidget(&window), new ShapeWidget(&window),
                                new ShapeWidget(&window)};
    QCheckBox* boxes[3] = {new QCheckBox(&window), new QCheckBox(&window), new QCheckBox(&window)};
    QStatusBar* bar = new QStatusBar(&window);
    QTimer timer;

    EditorWindow() {
        source->setGeometry(0, 0, ViewSize.width, ViewSize.height);
        target->setGeometry(ViewSize.width + 10, 0, ViewSize.width, ViewSize.height);
        swatches[1]->SetBrushColor(0x00FF00);
        swatches[2]->SetBrushColor(0x0000FF);
        BindEditorControls({source, target, swatches[0], swatches[1], swatches[2], boxes[0],
                            boxes[1], boxes[2], &window});
        BindStatusLine(bar, &timer);
        AllocatePairTable();
        QImage picture(600, 600, QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgb(x, y, x ^ y));
        DocumentState.SourcePicture = picture;
        DocumentState.TargetPicture = picture;
        DocumentState.WorkArea = ViewSize;
        DocumentState.ImageLoaded = true;
        EditorModel.ShowNumbers = std::getenv("NO_NUMBERS") ? 0 : 1;
        window.resize(2 * ViewSize.width + 10, ViewSize.height + 20);
        window.show();
        RedrawViews();
        QApplication::processEvents();
    }
};

// The window with 100 pairs spread over the view, in the palette's colours.
EditorWindow& Window() {
    static EditorWindow window;
    for (int i = 0; i < EditorModel.MaxPairs; ++i) {
        const Vector2D p{20.0 + (i % 10) * 42, 20.0 + (i / 10) * 50};
        const Vector2D q{p.x + 30, p.y + 25};
        PairTable[i] = NewPair(i, p, q, EditorModel.Palette[i % 9]);
    }
    EditorModel.PairCount = EditorModel.MaxPairs;
    RedrawViews();
    QApplication::processEvents();
    return window;
}

// The pointer goes back and forth between an end point and empty space, so that every
// move changes a highlight.
void BM_HoverMove(benchmark::State& state) {
    Window();
    int i = 0;
    for (auto _ : state) {
        const bool onEnd = (i++ % 2) == 0;
        SourceMouseMove(0, onEnd ? 230 : 235, onEnd ? 170 : 160);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_HoverMove)->Unit(benchmark::kMicrosecond);

// One step of dragging an end point on the source view.
void BM_DragStep(benchmark::State& state) {
    Window();
    SourceMouseMove(0, 230, 170);  // hover pair 45's p
    ImageMouseDown(ViewId::Source, 0, 8, 230, 170);
    state.counters["grabbed"] = DragState.GrabCount;
    int i = 0;
    for (auto _ : state) {
        SourceMouseMove(8, 230 + (i % 20), 170 + (i % 7));
        ++i;
        QApplication::processEvents();
    }
    ImageMouseUp(ViewId::Source, 0, 0, 230, 170);
}
BENCHMARK(BM_DragStep)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
