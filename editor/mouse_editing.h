#pragma once
// The editor's controller: pointer moves, presses and releases over the two views, and
// the Delete key, turned into new pairs, grabbed and dragged end points, and deletions.
// Modifiers are read from each event as it comes; shift carries the bits Shift 1,
// Alt 2 and Ctrl 4.

#include <cstdint>

#include "geometry.h"

void SourceMouseMove(int shift, int x, int y);
void TargetMouseMove(int shift, int x, int y);
void ImageMouseDown(ViewId view, int button, int shift, int x, int y);
void ImageMouseUp(ViewId view, int button, int shift, int x, int y);
// The pointer over the window itself, outside its controls.
void FormMouseMove();
// Delete removes the hovered pair and is consumed (key set to 0); every other key passes.
void FormKeyDown(int& key, int shift);

// Keeps the point inside the work area; coordinates already inside stay as they are.
void ClampToWorkArea(Vector2D& point);
