#pragma once
// The fold report of a field, as lines for scripts, and its mask as a picture.

#include <QImage>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

#include "arg_path.h"
#include "folds.h"
#include "refusal.h"

// The folded cells of the same field with another weight offset a.
using FoldsAt = std::function<std::int64_t(double a)>;

// One figure a line. When cells fold, the field is tried again with a × 10 and a × 100
// (through foldsAt), and a hint is given only when a larger a does reduce the folds.
QStringList FoldLines(const FoldCheck& check, double a, const FoldsAt& foldsAt);

// Whether a field passes: nothing folds and every cell has its positions.
bool FieldIsClean(const FoldReport& report);

// A mask kept row by row as a warp hands its rows over (MaskRowSink): a row whose cells
// are all unfolded, the usual row, takes no room, so that a smooth field's mask costs
// next to nothing beside the picture.
class FoldMaskRows {
public:
    explicit FoldMaskRows(WorkArea area);
    void Keep(int y, const std::uint8_t* kinds);
    // Row y's values (width of them).
    const std::uint8_t* Row(int y) const;
    WorkArea Area() const { return area_; }

private:
    WorkArea area_;
    std::vector<std::vector<std::uint8_t>> rows_;  // empty: all CellUnfolded
    std::vector<std::uint8_t> unfolded_;
};

// The mask (FindFolds' values, a pixel each) as a picture: white where cells fold, grey
// where they are degenerate, black elsewhere.
QImage FoldMaskPicture(const std::uint8_t* mask, WorkArea area);
QImage FoldMaskPicture(const FoldMaskRows& mask);
