#pragma once
// Frames that look like a photograph in motion, for the video writer's tests and
// benchmark: smooth light, detail at several scales, and a moving shape with a soft edge.

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace video_scene {

// Detail at several scales, as in a photograph: smooth noise of amplitude about 1.
inline double Texture(double x, double y) {
    auto lattice = [](int i, int j) {
        std::uint32_t h = std::uint32_t(i) * 374761393u + std::uint32_t(j) * 668265263u;
        h = (h ^ (h >> 13)) * 1274126177u;
        return double(h >> 8 & 0xffff) / 0xffff * 2 - 1;
    };
    double sum = 0, amplitude = 0.6;
    for (double scale : {17.0, 6.0, 2.3}) {
        const double u = x / scale, v = y / scale;
        const int i = int(std::floor(u)), j = int(std::floor(v));
        const double fu = u - i, fv = v - j;
        const double top = lattice(i, j) * (1 - fu) + lattice(i + 1, j) * fu;
        const double bottom = lattice(i, j + 1) * (1 - fu) + lattice(i + 1, j + 1) * fu;
        sum += amplitude * (top * (1 - fv) + bottom * fv);
        amplitude *= 0.6;
    }
    return sum;
}

// Light across a textured ground, and a shaded, textured disc with a soft edge that
// travels across it: frame k of a sequence of 30. The disc stays out of the top third.
inline QImage SceneFrame(int k, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    const double cx = width * (0.18 + 0.02 * k), cy = height * (0.6 + 0.08 * std::sin(k * 0.2)),
                 radius = 0.18 * std::min(width, height);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const double ground = 14 * Texture(x, y);
            double r = 60 + 120.0 * x / width + ground, g = 90 + 80.0 * y / height + ground,
                   b = 150 - 60.0 * x / width + 0.6 * ground;
            const double d = std::hypot(x - cx, y - cy);
            const double a = std::clamp((radius - d) / 2 + 0.5, 0.0, 1.0);
            const double shade =
                (1 - 0.3 * d / radius) * (1 + 0.08 * Texture(x - cx + 500, y - cy));
            r = r * (1 - a) + 220 * shade * a;
            g = g * (1 - a) + 160 * shade * a;
            b = b * (1 - a) + 110 * shade * a;
            row[x] = qRgb(std::clamp(int(r + 0.5), 0, 255), std::clamp(int(g + 0.5), 0, 255),
                          std::clamp(int(b + 0.5), 0, 255));
        }
    }
    return image;
}

}  // namespace video_scene
