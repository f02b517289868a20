/*
 * Draws the document's pictures and the line pairs over them. A redraw puts the picture in place
 * and then sends the pairs to DrawFeatureLine, which finds the canvas through the line's view. Hit
 * testing can instead recolour single end-point squares without a redraw, with each line's active
 * flags recording how its squares were last painted. The views must be bound before drawing, and
 * the redraws do nothing until an image is loaded.
 */
#include "line_rendering.h"

#include <QCheckBox>
#include <climits>
#include <cmath>

#include "canvas.h"
#include "document_state.h"
#include "editor_model.h"
#include "image_view.h"

namespace {
constexpr int LabelDistance = 10;
constexpr std::uint32_t OrigLineGrey = 0x808080;

// Far enough outside any view that the canvas clips it, yet any offset the drawing adds
// (a square's reach, a number's width) stays inside the range of int.
constexpr int FarOut = INT_MAX / 2;

// The line must belong to the source or target view; for None, ViewOf gives null, which is
// dereferenced here.
Canvas& CanvasOf(const FeatureLine& line) {
    return ViewOf(line.view)->DrawingCanvas();
}

Vector2D EndPoint(const FeatureLine& line, int i) {
    return i == 0 ? line.p : line.q;
}

void Square(Canvas& canvas, Vector2D point) {
    // Held as a double so that truncation comes last: with a size of 4, a centre of 100.5 gives
    // edges at 96 and 104.
    const double h = EditorModel.HandleSize;
    canvas.Rectangle(TruncCoord(point.x - h), TruncCoord(point.y - h), TruncCoord(point.x + h),
                     TruncCoord(point.y + h));
}

bool PreviewCleared() {
    return EditorViews.ClearPreview && EditorViews.ClearPreview->isChecked();
}
}  // namespace

int TruncCoord(double value) {
    // NaN has to be caught first: it fails both comparisons below and would reach the cast, which
    // is undefined for it. Ordinary values lose their fraction, 3.9 giving 3 and -3.9 giving -3.
    if (std::isnan(value)) return FarOut;
    if (value >= FarOut) return FarOut;
    if (value <= -FarOut) return -FarOut;
    return static_cast<int>(value);
}

void RedrawSource() {
    if (!DocumentState.ImageLoaded) return;
    EditorViews.Source->ShowPicture(DocumentState.SourcePicture);
    for (int i = 0; i < EditorModel.PairCount; ++i) DrawFeatureLine(PairTable[i].source);
}

void RedrawTarget() {
    if (!DocumentState.ImageLoaded) return;
    EditorViews.Target->ShowPicture(DocumentState.TargetPicture);
    if (PreviewCleared()) return;
    for (int i = 0; i < EditorModel.PairCount; ++i) DrawTargetPair(PairTable[i]);
}

void RedrawViews() {
    RedrawSource();
    RedrawTarget();
}

void DrawTargetPair(const LinePair& pair) {
    // The copy is a temporary line with the source's points but the target's view. It goes through
    // the full drawing, so it gets an arrowhead, squares and, when shown, a number too; coming
    // first, it lies beneath the target line.
    if (EditorModel.ShowOrigLines)
        DrawFeatureLine(FeatureLine(pair.source.number, pair.target.view, pair.source.p,
                                    pair.source.q, OrigLineGrey, PenDotted));
    DrawFeatureLine(pair.target);
}

void DrawFeatureLine(const FeatureLine& line) {
    Canvas& canvas = CanvasOf(line);
    const int w0 = canvas.PenWidth();
    const double length = LineLength(line);
    const Vector2D p = line.p, q = line.q;
    // A line without length has no direction and would divide by zero below, so it gets no segment
    // or arrowhead, just its squares and number. A NaN length fails this test as well.
    if (length > 0) {
        canvas.SetPenWidth(EditorModel.PenWidth);
        canvas.SetPenColor(static_cast<std::uint32_t>(line.color));
        canvas.SetPenStyle(line.penStyle == PenDotted ? LineStyle::Dotted : LineStyle::Solid);
        canvas.MoveTo(TruncCoord(p.x), TruncCoord(p.y));
        canvas.LineTo(TruncCoord(q.x), TruncCoord(q.y));
        const double a = EditorModel.ArrowSize;
        // An integer division, so an odd arrow size loses its half: 11 gives 5.
        const double h = EditorModel.ArrowSize / 2;
        const double dx = q.x - p.x, dy = q.y - p.y;
        // Each barb goes back along the line by a and sideways by h. For a line from (0, 0) to
        // (100, 0) with a = 10 and h = 5, they end at (90, -5) and (90, 5).
        canvas.LineTo(TruncCoord(q.x - (a * dx - h * dy) / length),
                      TruncCoord(q.y - (a * dy + h * dx) / length));
        canvas.MoveTo(TruncCoord(q.x), TruncCoord(q.y));
        canvas.LineTo(TruncCoord(q.x - (a * dx + h * dy) / length),
                      TruncCoord(q.y - (a * dy - h * dx) / length));
    }
    // Restored before the squares are drawn, so that thick lines do not thicken them and
    // DrawHandle can later paint over them with the same width.
    canvas.SetPenWidth(w0);

    if (EditorModel.ShowNumbers) {
        const QString text = QString::number(line.number);
        int x, y;
        if (length > 0) {
            const int hw = canvas.TextWidth(text) / 2;
            // Moves the label 10 units from p at a right angle to the line, then back by half the
            // text's width on both axes to centre it roughly. For (0, 0) to (100, 0) and a text 12
            // wide, the result is (-6, 4).
            x = TruncCoord(p.x + LabelDistance * (p.y - q.y) / length - hw);
            y = TruncCoord(p.y + LabelDistance * (q.x - p.x) / length - hw);
        } else {
            x = TruncCoord(p.x + LabelDistance);
            y = TruncCoord(p.y);
        }
        canvas.SetFontColor(static_cast<std::uint32_t>(line.color));
        canvas.SetFontBold(true);
        // Every number stands on the picture without a box of its own.
        canvas.SetBrushStyle(FillStyle::Clear);
        canvas.TextOut(x, y, text);
    }

    canvas.SetPenStyle(LineStyle::Solid);
    // Set again because the number branch may have been skipped; a clear brush leaves the picture
    // visible inside the squares.
    canvas.SetBrushStyle(FillStyle::Clear);
    for (int i = 0; i < 2; ++i) {
        canvas.SetPenColor(line.active[i] ? EditorModel.ActivePointColor : EditorModel.PointColor);
        Square(canvas, EndPoint(line, i));
    }
}

// Traces the same outline as DrawFeatureLine, so the new colour covers the old one and the picture
// need not be restored.
void DrawHandle(const FeatureLine& line, Vector2D point, bool active) {
    Canvas& canvas = CanvasOf(line);
    canvas.SetBrushStyle(FillStyle::Clear);
    canvas.SetPenColor(active ? EditorModel.ActivePointColor : EditorModel.PointColor);
    canvas.SetPenStyle(LineStyle::Solid);
    Square(canvas, point);
}

void HighlightHandle(FeatureLine& line, int endPoint) {
    // An unchanged flag means the square already has the right colour, so pointer moves within
    // reach cause no repainting.
    if (line.active[endPoint]) return;
    line.active[endPoint] = 1;
    DrawHandle(line, EndPoint(line, endPoint), true);
}

void UnhighlightHandle(FeatureLine& line, int endPoint) {
    if (!line.active[endPoint]) return;
    line.active[endPoint] = 0;
    DrawHandle(line, EndPoint(line, endPoint), false);
}

int HitTestHandles(FeatureLine& line, std::int32_t x, std::int32_t y, bool highlight) {
    int result = -1;
    for (int i = 0; i < 2; ++i) {
        if (NearPoint(EndPoint(line, i), x, y, EditorModel.HandleSize)) {
            if (highlight) HighlightHandle(line, i);
            // The loop goes on after a hit, so q wins when both ends are in reach, and both
            // squares are still brought up to date. Without highlight, neither flags nor canvas
            // are touched.
            result = i;
        } else if (highlight) {
            UnhighlightHandle(line, i);
        }
    }
    return result;
}
