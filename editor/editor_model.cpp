/*
 * Keeps the line-pair editor's shared state and the operations that change it. The live pairs are
 * the first PairCount slots of PairTable, and hover and grab refer to them by slot. The controls
 * must be bound before AllocatePairTable runs, since it reads the swatches, and the table must be
 * allocated before pairs are put in. The display handlers store a setting and then redraw the
 * views it affects; clearing or replacing pairs leaves the redrawing to the caller.
 */
#include "editor_model.h"

#include <QCheckBox>
#include <algorithm>
#include <new>

#include "dialogs.h"
#include "image_view.h"
#include "line_rendering.h"
#include "shape_widget.h"

EditorRecord EditorModel;
LinePair* PairTable = nullptr;
std::uint32_t LineColor = 0;
std::int32_t AddedLineCount = 0;
DragRecord DragState;
CommandGroup PairCommands;
EditorControls EditorViews;

namespace {
// The one colour dialog of the window opens on the colour last chosen in it.
std::uint32_t DialogColor = 0;
}  // namespace

void BindEditorControls(const EditorControls& controls) {
    EditorViews = controls;
}

ImageView* ViewOf(ViewId view) {
    switch (view) {
        case ViewId::Source:
            return EditorViews.Source;
        case ViewId::Target:
            return EditorViews.Target;
        case ViewId::None:
            break;
    }
    return nullptr;
}

void AllocatePairTable() {
    // Allocated once; the storage lives until the program ends.
    static LinePair* table = new LinePair[PairTableSlots];
    // One entry for each pair the user can make; the four border slots are left out. The
    // function-local statics make a repeated call reuse the same storage, and PairTable is set
    // only after all three allocations have succeeded.
    static std::int32_t* grabPairs = new std::int32_t[PairTableSlots - 4]();
    static std::uint8_t* grabEnds = new std::uint8_t[PairTableSlots - 4]();
    PairTable = table;
    DragState.GrabList = {grabPairs, grabEnds};
    EditorModel.PointColor = EditorViews.PointColorSelector->BrushColor();
    EditorModel.ActivePointColor = EditorViews.ActivePtColorSelector->BrushColor();
}

void ResetEditorState() {
    // Saved because a fresh DragRecord has null list pointers, which would lose the only reachable
    // copy until AllocatePairTable runs again. The end-point colours also go to 0 here and are
    // taken from the swatches by that same call.
    const GrabListArrays grabList = DragState.GrabList;
    EditorModel = EditorRecord();
    DragState = DragRecord();
    DragState.GrabList = grabList;
    LineColor = 0;
    AddedLineCount = 0;
    DialogColor = 0;
    if (PairTable)
        for (int i = 0; i < PairTableSlots; ++i) PairTable[i] = LinePair();
}

void EndHoverAndGrab() {
    DragState.HoverPair = -1;
    DragState.GrabCount = 0;
    DragState.DragMode = DragIdle;
}

void ClearPairs() {
    EditorModel.PairCount = 0;
    EndHoverAndGrab();
}

LinePair NewPair(std::int32_t slot, Vector2D p, Vector2D q, std::int32_t color) {
    return {FeatureLine(slot, ViewId::Source, p, q, color, PenSolid),
            FeatureLine(slot, ViewId::Target, p, q, color, PenSolid)};
}

// The table must be allocated and count must not exceed PairTableSlots. Slots from count upward
// keep their old contents, which PairCount puts out of use.
void ReplacePairs(const LinePair* pairs, int count) {
    std::copy(pairs, pairs + count, PairTable);
    EditorModel.PairCount = count;
}

// The index must lie in 0..PairCount-1. With four pairs, deleting 1 moves 2 to 1 and 3 to 2 and
// renumbers both to match; the stale copy in slot 3 falls outside the new count of 3.
void DeletePair(std::int32_t index) {
    for (std::int32_t k = index; k < EditorModel.PairCount - 1; ++k) {
        PairTable[k] = PairTable[k + 1];
        PairTable[k].source.number = k;
        PairTable[k].target.number = k;
    }
    EditorModel.PairCount -= 1;
    // The remembered slots may now name other pairs, so they are dropped before anything is drawn.
    EndHoverAndGrab();
    if (EditorModel.PairCount == 0) PairCommands.SetEnabled(false);
    RedrawViews();
}

namespace {
// Runs the colour dialog; on OK the swatch takes the colour, and the colour is returned.
bool ChooseSwatchColor(ShapeWidget* swatch, std::uint32_t& setting) {
    const std::optional<std::uint32_t> chosen =
        RunColorDialog(EditorViews.DialogParent, DialogColor);
    if (!chosen) return false;
    // Shared by all three swatches, so each dialog opens on the last colour accepted; a cancelled
    // dialog changes nothing.
    DialogColor = *chosen;
    swatch->SetBrushColor(*chosen);
    setting = swatch->BrushColor();
    return true;
}
}  // namespace

void LineColorSelectorMouseDown() {
    // Lines already drawn keep their colours.
    ChooseSwatchColor(EditorViews.LineColorSelector, LineColor);
}

void PointColorSelectorMouseDown() {
    if (ChooseSwatchColor(EditorViews.PointColorSelector, EditorModel.PointColor)) RedrawViews();
}

void ActivePtColorSelectorMouseDown() {
    if (ChooseSwatchColor(EditorViews.ActivePtColorSelector, EditorModel.ActivePointColor))
        RedrawViews();
}

// Toggles whatever the box shows: the width follows the number of clicks.
void ThickLineClick() {
    // Swaps 1 and 2, and relies on the width being one of them.
    EditorModel.PenWidth = 3 - EditorModel.PenWidth;
    RedrawViews();
}

void ShowNumbersClick(bool checked) {
    EditorModel.ShowNumbers = checked ? 1 : 0;
    RedrawViews();
}

void ShowOrigLinesClick(bool checked) {
    EditorModel.ShowOrigLines = checked ? 1 : 0;
    // The source view never shows the grey copies, so it needs no refresh.
    RedrawTarget();
}

void ClearPreviewClick() {
    // Nothing is stored here: RedrawTarget asks the check box itself.
    RedrawTarget();
}
