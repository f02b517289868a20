#pragma once
// The line-pair editor's state: the table of pairs, the display settings the drawing
// reads, the state of mouse editing, and the controls of the window it works with.

#include <cstdint>

#include "command_group.h"
#include "geometry.h"

class ImageView;
class QCheckBox;
class QWidget;
class ShapeWidget;

struct EditorRecord {
    std::int32_t MaxPairs = 100;
    std::int32_t PairCount = 0;
    std::uint32_t Palette[9] = {0x000000, 0xFF0000, 0x008000, 0x0000FF, 0x00FFFF,
                                0x800080, 0xFF00FF, 0x00FF00, 0x800000};
    std::int32_t PaletteSize = 9;
    std::int32_t HandleSize = 4;  // half the side of an end-point square, and the hit reach
    std::int32_t ArrowSize = 10;
    std::int32_t PenWidth = 1;           // 1 or 2
    std::uint32_t PointColor = 0;        // set from the swatch at start-up
    std::uint32_t ActivePointColor = 0;  // set from the swatch at start-up
    std::uint8_t ShowNumbers = 0;
    std::uint8_t ShowOrigLines = 0;
};

// Room for the most pairs the user can make and the four border pairs of a warp.
inline constexpr int PairTableSlots = 100 + 4;

enum DragModes : std::uint8_t { DragIdle = 0, DragDrawing = 1, DragGrabbed = 2 };

struct GrabListArrays {
    std::int32_t* pair = nullptr;      // slot in PairTable
    std::uint8_t* endPoint = nullptr;  // 0 p, 1 q
};

struct DragRecord {
    bool ButtonDown = false;         // pressed inside a work area, not released yet
    std::uint8_t PressedButton = 0;  // 0 left, 1 right, 2 middle
    struct {
        std::int32_t x = 0, y = 0;
    } DownPoint;
    std::uint8_t DragMode = DragIdle;
    std::int32_t HoverPair = -1;  // the pair the Delete key removes
    std::int32_t GrabCount = 0;
    GrabListArrays GrabList;
};

extern EditorRecord EditorModel;
extern LinePair* PairTable;
extern std::uint32_t LineColor;      // colour of new lines while not cycling
extern std::int32_t AddedLineCount;  // pairs ever added in this run; picks the cycle colour
extern DragRecord DragState;

// Reset, Run and both template saves: usable while there are pairs.
extern CommandGroup PairCommands;

// The window's controls that the editor draws on and reads. The editor keeps no copy
// of what they hold: it asks them when it needs to know.
struct EditorControls {
    ImageView* Source = nullptr;
    ImageView* Target = nullptr;
    ShapeWidget* LineColorSelector = nullptr;
    ShapeWidget* PointColorSelector = nullptr;
    ShapeWidget* ActivePtColorSelector = nullptr;
    QCheckBox* CycleColor = nullptr;
    QCheckBox* MoveTgtWithSrc = nullptr;
    QCheckBox* ClearPreview = nullptr;
    QWidget* DialogParent = nullptr;  // over which the colour dialog opens
};

extern EditorControls EditorViews;
void BindEditorControls(const EditorControls& controls);

// The view widget a line is drawn on, or null.
ImageView* ViewOf(ViewId view);

// Allocates the pair table and the grab lists (std::bad_alloc when there is no room)
// and takes the end-point colours from their swatches.
void AllocatePairTable();
// Puts everything back as a fresh start has it; the table's storage stays.
void ResetEditorState();

// A new pair as the editor draws it: both lines from p to q, solid, in one colour,
// numbered by their slot.
LinePair NewPair(std::int32_t slot, Vector2D p, Vector2D q, std::int32_t color);

// Empties the table and ends any hover or grab.
void ClearPairs();
// Puts count pairs into the first slots, whole, in place of what the table held.
void ReplacePairs(const LinePair* pairs, int count);
// Removes the pair at index and closes the gap; the pairs above move down one slot.
void DeletePair(std::int32_t index);
// Ends any hover and grab, as every change that empties or replaces the table must.
void EndHoverAndGrab();

// The swatches and check boxes of the display settings.
void LineColorSelectorMouseDown();
void PointColorSelectorMouseDown();
void ActivePtColorSelectorMouseDown();
void ThickLineClick();
void ShowNumbersClick(bool checked);
void ShowOrigLinesClick(bool checked);
void ClearPreviewClick();
