/*
 * Turns a fold check into lines of text and a verdict, and the kinds of its cells into a picture.
 * A mask comes either as one flat array or through FoldMaskRows, which Keep fills and Row reads
 * back. Both ways end in MaskPicture, which asks for one row at a time and so needs to know
 * nothing of the storage.
 */
#include "fold_report.h"

#include <QImage>
#include <algorithm>
#include <array>
#include <new>

#include "color_raster.h"

QStringList FoldLines(const FoldCheck& check, double a, const FoldsAt& foldsAt) {
    const FoldReport& f = check.folds;
    QStringList lines;
    // The share is given as 0 when there are no cells, so nothing is divided by zero; 3 folded of
    // 4000 cells shows as 0.075%.
    lines << QString("folded %1 of %2 cells (%3%)")
                 .arg(f.folded)
                 .arg(f.cells)
                 .arg(f.cells ? 100.0 * double(f.folded) / double(f.cells) : 0.0, 0, 'f', 3);
    lines << QString("degenerate %1").arg(f.degenerate);
    if (f.undefined) lines << QString("undefined %1 (cells with no position)").arg(f.undefined);
    if (f.minX >= 0)
        lines << QString("smallest J %1 at %2 %3").arg(f.minJ, 0, 'g', 6).arg(f.minX).arg(f.minY);
    if (f.folded)
        lines
            << QString("folded box %1 %2 %3 %4").arg(f.left).arg(f.top).arg(f.right).arg(f.bottom);
    if (f.minX >= 0 && check.worst.index >= 0)
        lines << QString("heaviest pair at the worst cell: number %1 (pair %2 of the file%3)")
                     .arg(check.worst.number)
                     .arg(check.worst.index + 1)
                     .arg(check.worst.borderHeavier ? "; a border pair weighs more" : "");
    // An empty foldsAt skips the retries. Both results are listed even when only one factor helps.
    // From 100 folds, 90 are few enough for the hint (900 <= 900), while 91 are not (910 > 900).
    if (f.folded && foldsAt) {
        QStringList tries;
        bool fewer = false;
        for (const double factor : {10.0, 100.0}) {
            const double larger = a * factor;
            const std::int64_t folded = foldsAt(larger);
            // A tenth fewer at least: a field whose folds barely move with a is not helped.
            fewer = fewer || folded * 10 <= f.folded * 9;
            tries << QString("a = %1 folds %2").arg(larger, 0, 'g', 6).arg(folded);
        }
        if (fewer)
            lines << QString("a larger a smooths the field: %1 (now a = %2 folds %3)")
                         .arg(tries.join(", "))
                         .arg(a, 0, 'g', 6)
                         .arg(f.folded);
    }
    return lines;
}

bool FieldIsClean(const FoldReport& report) {
    return report.folded == 0 && report.undefined == 0;
}

// A negative size counts as 0, since the cast would otherwise turn it into a huge length.
FoldMaskRows::FoldMaskRows(WorkArea area)
    : area_(area),
      rows_(static_cast<std::size_t>(std::max(area.height, 0))),
      unfolded_(static_cast<std::size_t>(std::max(area.width, 0)), CellUnfolded) {}

// y must lie inside the area and kinds must hold width values; neither is checked. An unfolded row
// returns before the copy and leaves its entry empty, for which Row hands out the shared unfolded_
// row.
void FoldMaskRows::Keep(int y, const std::uint8_t* kinds) {
    const std::uint8_t* end = kinds + unfolded_.size();
    if (std::all_of(kinds, end, [](std::uint8_t kind) { return kind == CellUnfolded; })) return;
    rows_[static_cast<std::size_t>(y)].assign(kinds, end);
}

const std::uint8_t* FoldMaskRows::Row(int y) const {
    const std::vector<std::uint8_t>& row = rows_[static_cast<std::size_t>(y)];
    return row.empty() ? unfolded_.data() : row.data();
}

namespace {

template <typename RowOf>
QImage MaskPicture(WorkArea area, const RowOf& rowOf) {
    // Its storage may lie on huge pages, as the picture's does: at 24 megapixels, a
    // fresh picture's page faults cost more than filling it.
    QImage picture = NewPicture(area.width, area.height, QImage::Format_RGB32);
    if (picture.isNull()) throw std::bad_alloc();
    // One shade for each value a byte can have, so no cell can index past the table; kinds not set
    // below stay black.
    std::array<QRgb, 256> shade;
    shade.fill(qRgb(0, 0, 0));
    shade[CellFolded] = qRgb(255, 255, 255);
    shade[CellDegenerate] = qRgb(128, 128, 128);
    for (int y = 0; y < area.height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        const std::uint8_t* cells = rowOf(y);
        for (int x = 0; x < area.width; ++x) row[x] = shade[cells[x]];
    }
    return picture;
}

}  // namespace

// y is widened before the multiplication, as the offset may pass what an int holds: row 50000 of a
// mask 50000 wide starts at 2500000000.
QImage FoldMaskPicture(const std::uint8_t* mask, WorkArea area) {
    return MaskPicture(area,
                       [&](int y) { return mask + static_cast<std::size_t>(y) * area.width; });
}

QImage FoldMaskPicture(const FoldMaskRows& mask) {
    return MaskPicture(mask.Area(), [&](int y) { return mask.Row(y); });
}
