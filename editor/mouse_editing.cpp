#include "mouse_editing.h"

#include <QCheckBox>
#include <QString>

#include "document_state.h"
#include "editor_model.h"
#include "image_view.h"
#include "line_rendering.h"
#include "mouse_input.h"
#include "status_line.h"

namespace {

bool InWorkArea(int x, int y) {
    const WorkArea& area = DocumentState.WorkArea;
    return x >= 0 && x < area.width && y >= 0 && y < area.height;
}

bool Checked(const QCheckBox* box) {
    return box && box->isChecked();
}

void SetViewCursor(ImageView* view, Qt::CursorShape shape) {
    if (view->cursor().shape() != shape) view->setCursor(shape);
}

bool LeftButtonHeld() {
    return DragState.ButtonDown && DragState.PressedButton == ButtonLeft;
}

int HeldBit(int button) {
    switch (button) {
        case ButtonRight:
            return RightButtonDown;
        case ButtonMiddle:
            return MiddleButtonDown;
        default:
            return LeftButtonDown;
    }
}

void EndPress() {
    DragState.ButtonDown = false;
    if (DragState.DragMode == DragIdle) return;
    DragState.DragMode = DragIdle;
    RedrawViews();
}

// A release that never reached a view (a modal box took it) still ends the press: a move
// that no longer holds the pressed button ends it before anything else happens.
void EndLostPress(int shift) {
    if (DragState.ButtonDown && !(shift & HeldBit(DragState.PressedButton))) EndPress();
}

FeatureLine& LineOn(ViewId view, int pair) {
    return view == ViewId::Source ? PairTable[pair].source : PairTable[pair].target;
}

// The common start of a move inside a view: returns false when the move lies outside the
// work area (the status is cleared and the arrow shown, nothing else changes).
bool EnterMove(ViewId view, const char* name, int x, int y) {
    ImageView* widget = ViewOf(view);
    if (!InWorkArea(x, y)) {
        ShowStatus("", 0);
        SetViewCursor(widget, Qt::ArrowCursor);
        return false;
    }
    SetViewCursor(widget, Qt::CrossCursor);
    ShowStatus(QString("%1: X=%2, Y=%3").arg(name).arg(x).arg(y), 0);
    DragState.HoverPair = -1;
    return true;
}

// Tests every pair's end points on the view and grabs those under the pointer; the
// first one found is the hovered pair.
void HoverTest(ViewId view, int x, int y) {
    DragState.GrabCount = 0;
    DragState.DragMode = DragIdle;
    for (int i = 0; i < EditorModel.PairCount; ++i) {
        const int r = HitTestHandles(LineOn(view, i), x, y, true);
        if (r < 0) continue;
        if (DragState.GrabCount == 0) {
            DragState.HoverPair = i;
            DragState.DragMode = DragGrabbed;
            SetViewCursor(ViewOf(view), Qt::PointingHandCursor);
        }
        DragState.GrabList.pair[DragState.GrabCount] = i;
        DragState.GrabList.endPoint[DragState.GrabCount] = static_cast<std::uint8_t>(r);
        DragState.GrabCount += 1;
    }
}

// Moves the first grabbed end point, or all of them with Alt, to the pointer; with Ctrl
// the other end of each line follows by the same step, kept inside the work area.
void DragEndPoints(ViewId view, int shift, int x, int y) {
    const int n = (shift & AltKey) ? DragState.GrabCount : 1;
    const Vector2D pointer{double(x), double(y)};
    for (int k = 0; k < n; ++k) {
        const int pair = DragState.GrabList.pair[k];
        FeatureLine& line = LineOn(view, pair);
        const bool atQ = DragState.GrabList.endPoint[k] == 1;
        Vector2D& end = atQ ? line.q : line.p;
        Vector2D& other = atQ ? line.p : line.q;
        if (shift & CtrlKey) {
            other += pointer - end;
            ClampToWorkArea(other);
        }
        end = pointer;
        if (view == ViewId::Source && Checked(EditorViews.MoveTgtWithSrc)) {
            PairTable[pair].target.p = PairTable[pair].source.p;
            PairTable[pair].target.q = PairTable[pair].source.q;
        }
    }
}

void AddPair(int x, int y) {
    EditorRecord& model = EditorModel;
    if (model.PairCount >= model.MaxPairs) {
        ShowError(QString("Maximum line pair count is %1.").arg(model.MaxPairs));
        return;
    }
    const std::int32_t color = static_cast<std::int32_t>(
        Checked(EditorViews.CycleColor) ? model.Palette[AddedLineCount % model.PaletteSize]
                                        : LineColor);
    const Vector2D p{double(DragState.DownPoint.x), double(DragState.DownPoint.y)};
    const Vector2D q{double(x), double(y)};
    const int n = model.PairCount;
    PairTable[n] = NewPair(n, p, q, color);
    model.PairCount += 1;
    AddedLineCount += 1;
    RedrawSource();
    DragState.DragMode = DragDrawing;
    PairCommands.SetEnabled(true);
}

}  // namespace

void ClampToWorkArea(Vector2D& point) {
    const WorkArea& area = DocumentState.WorkArea;
    if (point.x < 0) point.x = 0;
    if (point.x >= area.width) point.x = area.width - 1;
    if (point.y < 0) point.y = 0;
    if (point.y >= area.height) point.y = area.height - 1;
}

void SourceMouseMove(int shift, int x, int y) {
    EndLostPress(shift);
    if (!DocumentState.ImageLoaded || !EnterMove(ViewId::Source, "Source", x, y)) return;
    if (!LeftButtonHeld()) {
        if (shift & ShiftKey) {
            // Shift: nothing is tested or grabbed, so a press starts a new line anywhere.
            DragState.GrabCount = 0;
            DragState.DragMode = DragIdle;
            return;
        }
        HoverTest(ViewId::Source, x, y);
        return;
    }
    switch (DragState.DragMode) {
        case DragIdle:
            AddPair(x, y);
            break;
        case DragDrawing: {
            LinePair& pair = PairTable[EditorModel.PairCount - 1];
            pair.target.q = {double(x), double(y)};
            pair.source.q = pair.target.q;
            RedrawSource();
            break;
        }
        case DragGrabbed:
            DragEndPoints(ViewId::Source, shift, x, y);
            RedrawSource();
            break;
    }
}

void TargetMouseMove(int shift, int x, int y) {
    EndLostPress(shift);
    if (!DocumentState.ImageLoaded || !EnterMove(ViewId::Target, "Target", x, y)) return;
    if (Checked(EditorViews.ClearPreview)) return;
    if (!LeftButtonHeld()) {
        HoverTest(ViewId::Target, x, y);
        return;
    }
    // The target view never creates pairs.
    if (DragState.DragMode != DragGrabbed) return;
    DragEndPoints(ViewId::Target, shift, x, y);
    RedrawTarget();
}

void ImageMouseDown(ViewId view, int button, int shift, int x, int y) {
    if (!DocumentState.ImageLoaded || !InWorkArea(x, y)) return;
    if (view == ViewId::Target && Checked(EditorViews.ClearPreview)) return;
    DragState.ButtonDown = true;
    DragState.PressedButton = static_cast<std::uint8_t>(button);
    DragState.DownPoint = {x, y};
    if (view == ViewId::Source && (shift & ShiftKey) && DragState.DragMode == DragGrabbed)
        DragState.DragMode = DragIdle;  // a new line starts on top of the hovered end point
    if (button == ButtonRight && DragState.HoverPair >= 0 &&
        DragState.HoverPair < EditorModel.PairCount)
        DeletePair(DragState.HoverPair);
}

void ImageMouseUp(ViewId, int, int, int, int) {
    EndPress();
}

void FormMouseMove() {
    ShowStatus("", 0);
}

void FormKeyDown(int& key, int) {
    if (key != Qt::Key_Delete) return;
    if (DragState.HoverPair < 0 || DragState.HoverPair >= EditorModel.PairCount) return;
    DeletePair(DragState.HoverPair);
    key = 0;
}
