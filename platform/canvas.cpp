#include "canvas.h"

#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <utility>

#include "color.h"
#include "common_font.h"

namespace {

// Products of two coordinate spans (up to 2^32 each) need more than 64 bits.
__extension__ typedef __int128 Wide;

constexpr int kMaxPenWidth = 16;

// Ceiling of a / b for b > 0 (C++ division truncates, which is the ceiling below zero).
Wide CeilDiv(Wide a, Wide b) {
    return a > 0 ? (a + b - 1) / b : a / b;
}

// A line as steps i = 0 .. steps-1 along its major axis u; the minor axis v follows
// the exact line rounded to nearest, an exact half going to the smaller v.
struct Run {
    bool xMajor;
    std::int64_t u0, v0;
    std::int64_t su;     // +1 or -1: direction along u
    std::int64_t steps;  // |du| > 0
    std::int64_t dv;     // signed change of v over the whole line

    // v(i) - v0 = round(i * dv / steps) = ceil((2 i dv - steps) / (2 steps)).
    Wide Numerator(std::int64_t i) const { return Wide(2) * i * dv - steps; }
    std::int64_t MinorAt(std::int64_t i) const {
        return v0 + static_cast<std::int64_t>(CeilDiv(Numerator(i), Wide(2) * steps));
    }
};

Run MakeRun(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
    const std::int64_t dx = x1 - x0, dy = y1 - y0;
    if (std::abs(dx) >= std::abs(dy)) return {true, x0, y0, dx < 0 ? -1 : 1, std::abs(dx), dy};
    return {false, y0, x0, dy < 0 ? -1 : 1, std::abs(dy), dx};
}

// Smallest i in [lo, hi] where pred turns true (pred is monotone), hi + 1 if never.
template <typename Pred>
std::int64_t FirstWhere(std::int64_t lo, std::int64_t hi, Pred pred) {
    std::int64_t end = hi + 1;
    while (lo < end) {
        const std::int64_t mid = lo + (end - lo) / 2;
        if (pred(mid))
            end = mid;
        else
            lo = mid + 1;
    }
    return end;
}

// The steps of run whose pixel lies in [low, uMax] x [low, vMax]: first > last when none.
std::pair<std::int64_t, std::int64_t> VisibleSteps(const Run& run, std::int64_t low,
                                                   std::int64_t uMax, std::int64_t vMax) {
    // Along the major axis directly...
    std::int64_t first = std::max<std::int64_t>(run.su > 0 ? low - run.u0 : run.u0 - uMax, 0);
    std::int64_t last =
        std::min<std::int64_t>(run.su > 0 ? uMax - run.u0 : run.u0 - low, run.steps - 1);
    if (first > last) return {first, last};
    // ...then across it by bisection, since the minor coordinate only moves one way.
    const std::int64_t lo = first;
    if (run.dv >= 0) {
        first = FirstWhere(lo, last, [&](std::int64_t i) { return run.MinorAt(i) >= low; });
        last = FirstWhere(lo, last, [&](std::int64_t i) { return run.MinorAt(i) > vMax; }) - 1;
    } else {
        first = FirstWhere(lo, last, [&](std::int64_t i) { return run.MinorAt(i) <= vMax; });
        last = FirstWhere(lo, last, [&](std::int64_t i) { return run.MinorAt(i) < low; }) - 1;
    }
    return {first, last};
}

}  // namespace

Canvas::Canvas(QImage* image) : image_(image) {
    Reset();
}

void Canvas::Reset() {
    penColor_ = 0x000000;
    penWidth_ = 1;
    penStyle_ = LineStyle::Solid;
    brushColor_ = 0xFFFFFF;
    brushStyle_ = FillStyle::Solid;
    fontColor_ = 0x000000;
    fontBold_ = false;
    position_ = QPoint(0, 0);
}

void Canvas::SetPenWidth(int width) {
    penWidth_ = std::clamp(width, 1, kMaxPenWidth);
}

void Canvas::Fill(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                  std::uint32_t color) {
    if (!image_ || image_->isNull()) return;
    x0 = std::max<std::int64_t>(x0, 0);
    y0 = std::max<std::int64_t>(y0, 0);
    x1 = std::min<std::int64_t>(x1, image_->width() - 1);
    y1 = std::min<std::int64_t>(y1, image_->height() - 1);
    if (x0 > x1 || y0 > y1) return;
    dirty_ |= QRect(QPoint(int(x0), int(y0)), QPoint(int(x1), int(y1)));
    const QRgb rgb = ColorToRgb(color);
    const QImage::Format format = image_->format();
    const bool direct = format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
                        format == QImage::Format_ARGB32_Premultiplied;
    for (auto y = static_cast<int>(y0); y <= y1; ++y) {
        if (direct) {
            QRgb* line = reinterpret_cast<QRgb*>(image_->scanLine(y));
            std::fill(line + x0, line + x1 + 1, rgb);
        } else {
            for (auto x = static_cast<int>(x0); x <= x1; ++x) image_->setPixelColor(x, y, rgb);
        }
    }
}

void Canvas::ReportPainted() {
    if (painted_ && !dirty_.isNull()) painted_(dirty_);
    dirty_ = QRect();
}

void Canvas::PenDot(std::int64_t x, std::int64_t y) {
    Fill(x, y, x + penWidth_ - 1, y + penWidth_ - 1, penColor_);
}

void Canvas::LineTo(int x, int y) {
    const QPoint from = position_;
    position_ = QPoint(x, y);
    if (from == position_ || !image_ || image_->isNull()) return;
    const Run run = MakeRun(from.x(), from.y(), x, y);

    // Path pixels whose pen block can reach the picture.
    const std::int64_t reach = penWidth_ - 1;
    const std::int64_t width = image_->width(), height = image_->height();
    const auto [first, last] = run.xMajor ? VisibleSteps(run, -reach, width - 1, height - 1)
                                          : VisibleSteps(run, -reach, height - 1, width - 1);
    if (first > last) return;

    // Bresenham from the entry step: numerator = q * 2 steps + r with r in (-2 steps, 0].
    const Wide numerator = run.Numerator(first);
    const Wide q0 = CeilDiv(numerator, Wide(2) * run.steps);
    std::int64_t v = run.v0 + static_cast<std::int64_t>(q0);
    std::int64_t r = static_cast<std::int64_t>(numerator - q0 * 2 * run.steps);
    const std::int64_t twoSteps = 2 * run.steps, twoDv = 2 * run.dv;
    const bool dotted = penStyle_ == LineStyle::Dotted;
    for (std::int64_t i = first; i <= last; ++i) {
        if (!dotted || i % 2 == 0) {
            const std::int64_t u = run.u0 + run.su * i;
            if (run.xMajor)
                PenDot(u, v);
            else
                PenDot(v, u);
        }
        r += twoDv;
        if (r > 0) {
            ++v;
            r -= twoSteps;
        } else if (r <= -twoSteps) {
            --v;
            r += twoSteps;
        }
    }
    ReportPainted();
}

void Canvas::Rectangle(int x1, int y1, int x2, int y2) {
    // Right and bottom edges lie one pixel inside the corner given.
    const std::int64_t left = std::min(x1, x2), right = std::int64_t(std::max(x1, x2)) - 1;
    const std::int64_t top = std::min(y1, y2), bottom = std::int64_t(std::max(y1, y2)) - 1;
    if (left > right || top > bottom) return;
    if (brushStyle_ == FillStyle::Solid) Fill(left, top, right, bottom, brushColor_);
    const std::int64_t reach = penWidth_ - 1;
    Fill(left, top, right + reach, top + reach, penColor_);
    Fill(left, bottom, right + reach, bottom + reach, penColor_);
    Fill(left, top, left + reach, bottom + reach, penColor_);
    Fill(right, top, right + reach, bottom + reach, penColor_);
    ReportPainted();
}

QFont Canvas::Font() const {
    QFont font = CommonFont();
    // 8 points at the classic 96 dots per inch, fixed so metrics do not follow the screen.
    font.setPixelSize(11);
    font.setBold(fontBold_);
    // Text pixels take the font colour exactly, as on a classic canvas.
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

namespace {

// A text as the font paints it: which pixels around its cell are set. Rendering text
// through QPainter costs far more than the few pixels of a line number, and the editor
// draws up to a hundred numbers at every pointer move, so each text is painted once
// and stamped from then on. Without anti-aliasing a pixel is either painted in the
// font colour or left alone, so a stamp paints exactly what QPainter would.
struct TextStamp {
    int width = 0;
    int height = 0;
    QImage mask;  // the cell with Pad pixels on every side for glyphs that overhang it
};
constexpr int Pad = 8;

const TextStamp& StampOf(const QFont& font, const QString& text) {
    static QHash<QString, TextStamp> stamps[2];
    QHash<QString, TextStamp>& cache = stamps[font.bold() ? 1 : 0];
    auto found = cache.constFind(text);
    if (found != cache.constEnd()) return *found;
    if (cache.size() >= 4096) cache.clear();
    const QFontMetrics metrics(font);
    TextStamp stamp;
    stamp.width = metrics.horizontalAdvance(text);
    stamp.height = metrics.height();
    if (!text.isEmpty()) {
        stamp.mask = QImage(stamp.width + 2 * Pad, stamp.height + 2 * Pad,
                            QImage::Format_ARGB32_Premultiplied);
        stamp.mask.fill(Qt::transparent);
        QPainter painter(&stamp.mask);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(Pad, Pad + metrics.ascent(), text);
    }
    return *cache.insert(text, std::move(stamp));
}

}  // namespace

int Canvas::TextWidth(const QString& text) const {
    return StampOf(Font(), text).width;
}

int Canvas::TextHeight(const QString& text) const {
    return StampOf(Font(), text).height;
}

void Canvas::TextOut(int x, int y, const QString& text) {
    const TextStamp& stamp = StampOf(Font(), text);
    const std::int64_t right = std::int64_t(x) + stamp.width;
    position_ = QPoint(static_cast<int>(std::min<std::int64_t>(right, INT_MAX)), y);
    if (!image_ || image_->isNull() || text.isEmpty()) return;
    const std::int64_t bottom = std::int64_t(y) + stamp.height;
    if (brushStyle_ == FillStyle::Solid) Fill(x, y, right - 1, bottom - 1, brushColor_);

    // The stamp's pixels that land on the picture.
    const std::int64_t left = std::int64_t(x) - Pad, top = std::int64_t(y) - Pad;
    const std::int64_t x0 = std::max<std::int64_t>(left, 0);
    const std::int64_t y0 = std::max<std::int64_t>(top, 0);
    const std::int64_t x1 = std::min<std::int64_t>(left + stamp.mask.width(), image_->width());
    const std::int64_t y1 = std::min<std::int64_t>(top + stamp.mask.height(), image_->height());
    const QRgb rgb = ColorToRgb(fontColor_);
    for (std::int64_t py = y0; py < y1; ++py) {
        const auto* mask = reinterpret_cast<const QRgb*>(stamp.mask.constScanLine(int(py - top)));
        for (std::int64_t px = x0; px < x1; ++px)
            if (qAlpha(mask[px - left]) != 0) {
                image_->setPixel(int(px), int(py), rgb);
                dirty_ |= QRect(int(px), int(py), 1, 1);
            }
    }
    ReportPainted();
}
