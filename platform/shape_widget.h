#pragma once
// A rectangle shape: a 1-pixel black outline around a solid fill or nothing. Used for
// the frames around the views and for the colour selectors.

#include <QWidget>
#include <cstdint>

class ShapeWidget : public QWidget {
    Q_OBJECT
    // For form descriptions: the fill colour 0x00BBGGRR, or -1 for a clear shape.
    Q_PROPERTY(int brushColor READ BrushColorProperty WRITE SetBrushColorProperty)
public:
    explicit ShapeWidget(QWidget* parent = nullptr);

    // Fill colour 0x00BBGGRR; the shape is clear (transparent) until one is set.
    void SetBrushColor(std::uint32_t color);
    void SetBrushClear();
    std::uint32_t BrushColor() const { return color_; }
    bool BrushClear() const { return clear_; }
    int BrushColorProperty() const { return clear_ ? -1 : static_cast<int>(color_); }
    void SetBrushColorProperty(int color) {
        if (color < 0)
            SetBrushClear();
        else
            SetBrushColor(static_cast<std::uint32_t>(color));
    }

signals:
    void MouseDown(int button, int shift, int x, int y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::uint32_t color_ = 0x00FFFFFF;
    bool clear_ = true;
};
