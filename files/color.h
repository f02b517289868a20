#pragma once
// The program's colours are 0x00BBGGRR; Qt's are 0xAARRGGBB. These two are the only
// place where one becomes the other.

#include <QRgb>
#include <cstdint>

inline QRgb ColorToRgb(std::uint32_t color) {
    return qRgb(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

inline std::uint32_t RgbToColor(QRgb rgb) {
    return static_cast<std::uint32_t>(qRed(rgb)) | (static_cast<std::uint32_t>(qGreen(rgb)) << 8) |
           (static_cast<std::uint32_t>(qBlue(rgb)) << 16);
}
