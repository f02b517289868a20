#pragma once
// Runs the field warp on pictures: reads source, writes the work area of target.

#include <QImage>

#include "warp.h"

// target must have source's size; its pixels outside area keep what they held.
void WarpPicture(const QImage& source, QImage& target, const LinePair* pairs, int pairCount,
                 WorkArea area, const WarpParams& params, bool fixBorders,
                 const RowReport& rowDone);

// The part of a picture the editor and the warp work on: its top-left corner, at
// most as large as the views.
WorkArea WorkAreaOf(const QImage& picture);
