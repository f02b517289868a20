#pragma once
// A drawing surface over a picture with the pixel rules of a classic raster canvas:
// pen, brush, font and a current position. The feature-line rendering places its
// pixels by these rules, so lines and rectangles are our own integer raster code;
// only text goes through QPainter.
//
// Pixel rules:
// - LineTo paints the start pixel and leaves the end pixel unpainted; a line from a
//   point to itself paints nothing. Along the major axis (the longer of |dx|, |dy|;
//   x when equal) each step paints the pixel whose minor coordinate is nearest the
//   exact line; an exact half goes to the smaller coordinate (up or left). The rule
//   does not depend on direction, so a line and its reverse paint the same pixels
//   apart from the start pixel each one paints and the other leaves out.
// - A pen of width w paints, for every pixel of the path, the w x w block that has
//   that pixel at its top-left corner. Widths are kept within 1..16.
// - A dotted pen paints the 1st, 3rd, 5th... pixel of each LineTo path counted from
//   its start (width applies to each painted pixel); the others are left as they were.
// - Rectangle(x1, y1, x2, y2) covers columns x1..x2-1 and rows y1..y2-1: the outline
//   is those columns' and rows' border pixels, painted with the pen's colour and width
//   (always solid); the brush, when solid, fills the whole area first. Swapped corners
//   are put in order first; a rectangle with no width or no height draws nothing.
// - TextOut places the top-left of the text cell (TextWidth x TextHeight) at (x, y);
//   a solid brush fills the cell before the text is drawn, a clear brush leaves the
//   background. The position moves to the cell's top-right corner.
// - Any int coordinates are accepted; pixels outside the picture are not painted and
//   the work done is bounded by the part that lies inside it.

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>

enum class LineStyle { Solid = 0, Dotted = 2 };
enum class FillStyle { Solid = 0, Clear = 1 };

class Canvas {
public:
    // image is drawn into, not owned; null draws nothing. Expected in Format_RGB32.
    explicit Canvas(QImage* image = nullptr);

    void SetImage(QImage* image) { image_ = image; }
    // Told, after each drawing call, the part of the picture that call painted.
    void SetPaintedHook(std::function<void(const QRect&)> hook) { painted_ = std::move(hook); }
    QImage* Image() const { return image_; }

    // Black solid pen of width 1, solid white brush, regular black font, position (0, 0).
    void Reset();

    // Colours are 0x00BBGGRR.
    void SetPenColor(std::uint32_t color) { penColor_ = color; }
    void SetPenWidth(int width);
    void SetPenStyle(LineStyle style) { penStyle_ = style; }
    void SetBrushColor(std::uint32_t color) { brushColor_ = color; }
    void SetBrushStyle(FillStyle style) { brushStyle_ = style; }
    void SetFontColor(std::uint32_t color) { fontColor_ = color; }
    void SetFontBold(bool bold) { fontBold_ = bold; }

    std::uint32_t PenColor() const { return penColor_; }
    int PenWidth() const { return penWidth_; }
    LineStyle PenStyle() const { return penStyle_; }
    std::uint32_t BrushColor() const { return brushColor_; }
    FillStyle BrushStyle() const { return brushStyle_; }
    std::uint32_t FontColor() const { return fontColor_; }
    bool FontBold() const { return fontBold_; }
    QPoint Position() const { return position_; }

    void MoveTo(int x, int y) { position_ = QPoint(x, y); }
    void LineTo(int x, int y);
    void Rectangle(int x1, int y1, int x2, int y2);

    int TextWidth(const QString& text) const;
    int TextHeight(const QString& text) const;
    void TextOut(int x, int y, const QString& text);

private:
    QFont Font() const;
    // Paints columns x0..x1 and rows y0..y1 (inclusive), clipped to the image.
    void Fill(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
              std::uint32_t color);
    void PenDot(std::int64_t x, std::int64_t y);
    void ReportPainted();

    QImage* image_;
    std::uint32_t penColor_;
    int penWidth_;
    LineStyle penStyle_;
    std::uint32_t brushColor_;
    FillStyle brushStyle_;
    std::uint32_t fontColor_;
    bool fontBold_;
    QPoint position_;
    QRect dirty_;  // painted by the drawing call under way
    std::function<void(const QRect&)> painted_;
};
