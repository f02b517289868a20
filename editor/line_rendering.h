#pragma once
// Draws the line pairs onto the two views. A refresh puts a fresh copy of the
// document's picture into the view and draws every line over it; the hover highlight
// alone repaints single end-point squares in place.
//
// Every coordinate handed to the canvas is truncated toward zero after all the real
// arithmetic for it is done. Coordinates that no int holds (huge, infinite or NaN, as a
// template may carry) are pinned far outside the view instead, so that they clip.

#include <cstdint>

#include "geometry.h"

void RedrawSource();
// With "Clear preview" checked the target view shows the picture alone.
void RedrawTarget();
void RedrawViews();

// Segment and arrowhead, number, then the two end-point squares, on the line's view.
void DrawFeatureLine(const FeatureLine& line);
// The grey dotted copy of the source line first (when shown), then the target line.
void DrawTargetPair(const LinePair& pair);
void DrawHandle(const FeatureLine& line, Vector2D point, bool active);
void HighlightHandle(FeatureLine& line, int endPoint);
void UnhighlightHandle(FeatureLine& line, int endPoint);
// Which end point is within reach of (x, y): -1 for none, 1 when both are. With
// highlight the squares are brought into the state that matches the pointer.
int HitTestHandles(FeatureLine& line, std::int32_t x, std::int32_t y, bool highlight);

// Truncation toward zero, total over every double.
int TruncCoord(double value);
