#pragma once
// Runs the field warp on pictures: reads source, writes the work area of target.

#include <QImage>
#include <cstdint>

#include "folds.h"
#include "warp.h"

// target must have source's size; its pixels outside area keep what they held.
void WarpPicture(const QImage& source, QImage& target, const LinePair* pairs, int pairCount,
                 WorkArea area, const WarpParams& params, bool fixBorders,
                 const RowReport& rowDone);

// The same warp as WarpPicture, done on picture itself for pictures of any size: the
// source is read from picture and the result written back into its work area. Besides
// the picture, only the work area's pixels are held once more. picture becomes
// Format_RGB32; it should not share its pixels (they would be copied first).
void WarpPictureInPlace(QImage& picture, const LinePair* pairs, int pairCount, WorkArea area,
                        const WarpParams& params, bool fixBorders, const RowReport& rowDone);

// Pictures whose pixels the warp reads as they are: Format_RGB32 with the top byte clear
// (ClearTopByte), and set again for showing or saving (SetOpaque).
void ClearTopByte(QImage& picture);
void SetOpaque(QImage& picture);

// The warp of source written straight into the work area of target, a picture of source's
// size; both Format_RGB32, source's top byte clear (ClearTopByte). Nothing else is held:
// the target's written pixels have their top byte clear.
void WarpPictureBeside(const QImage& source, QImage& target, const LinePair* pairs, int pairCount,
                       WorkArea area, const WarpParams& params, bool fixBorders,
                       const RowReport& rowDone);

// The same warp, with where it folds found from the very positions it sampled at, in the
// same pass: the mask's rows (of the work area's part within picture, FindFolds' values)
// to maskRow, and the report.
FoldCheck WarpPictureInPlaceWithFolds(QImage& picture, const LinePair* pairs, int pairCount,
                                      WorkArea area, const WarpParams& params, bool fixBorders,
                                      const MaskRowSink& maskRow, const RowReport& rowDone);

// The part of a picture the editor and the warp work on: its top-left corner, at
// most as large as the views.
WorkArea WorkAreaOf(const QImage& picture);
