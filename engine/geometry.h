#pragma once
// Value types for feature lines: points, directed lines on a view, and the
// source/target pairs the warp is driven by.

#include <cstdint>

struct Vector2D {
    double x = 0.0;
    double y = 0.0;
};

inline Vector2D operator-(Vector2D a, Vector2D b) {
    return {a.x - b.x, a.y - b.y};
}
inline Vector2D operator+(Vector2D a, Vector2D b) {
    return {a.x + b.x, a.y + b.y};
}
inline Vector2D& operator+=(Vector2D& a, Vector2D b) {
    a.x = a.x + b.x;
    a.y = a.y + b.y;
    return a;
}
inline Vector2D operator*(double s, Vector2D v) {
    return {s * v.x, s * v.y};
}
// Exact comparison of both coordinates, no tolerance.
inline bool operator==(Vector2D a, Vector2D b) {
    return a.x == b.x && a.y == b.y;
}

double Dot(Vector2D a, Vector2D b);
double SquaredMagnitude(Vector2D v);
double Magnitude(Vector2D v);
// (x, y) -> (y, -x); the warp measures and rebuilds offsets with this one convention.
Vector2D Perpendicular(Vector2D v);

enum : std::uint8_t { PenSolid = 0, PenDotted = 2 };

// The view a line is drawn on.
enum class ViewId : std::uint8_t { None = 0, Source = 1, Target = 2 };

struct FeatureLine {
    ViewId view = ViewId::None;
    Vector2D p;
    Vector2D q;
    std::int32_t color = 0;  // 0x00BBGGRR
    std::uint8_t penStyle = PenSolid;
    std::int32_t number = 0;
    std::uint8_t active[2] = {0, 0};  // handle of p, handle of q highlighted

    FeatureLine() = default;
    FeatureLine(std::int32_t number, ViewId view, Vector2D p, Vector2D q, std::int32_t color,
                std::uint8_t penStyle);
};

struct LinePair {
    FeatureLine source;
    FeatureLine target;
};

double LineLength(const FeatureLine& line);
// Square hit box around point; the offsets are truncated toward zero before comparing.
bool NearPoint(Vector2D point, std::int32_t x, std::int32_t y, std::int32_t tolerance);
