#pragma once
// Builds Windows bitmap files byte by byte, so that tests can make every variant
// (and every kind of damage) without relying on the writer under test.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <vector>

namespace bmp {

inline void U16(QByteArray& b, std::uint32_t v) {
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}
inline void U32(QByteArray& b, std::uint32_t v) {
    U16(b, v & 0xFFFF);
    U16(b, v >> 16);
}

struct Spec {
    int width = 0;
    int height = 0;  // negative: rows stored top-down
    int bits = 24;
    std::uint32_t compression = 0;       // 0 plain, 1 RLE8, 2 RLE4, 3 bit fields
    std::vector<std::uint32_t> palette;  // 0x00RRGGBB entries
    QByteArray pixelData;                // rows as stored (padded), or the RLE stream
    std::vector<std::uint32_t> masks;    // red, green, blue (and alpha) masks for bit fields
    // 12 (OS/2 core), 40, 64 (OS/2 2.x), 108 or 124. Masks follow a 40-byte header
    // and are inside the larger Windows ones.
    std::uint32_t infoSize = 40;
    int gap = 0;          // bytes between the palette and the pixels
    int colorsUsed = -1;  // the header's count of palette entries; -1: the palette's size
};

inline QByteArray InfoHeader(const Spec& s) {
    QByteArray info;
    U32(info, s.infoSize);
    if (s.infoSize == 12) {
        U16(info, static_cast<std::uint32_t>(s.width));
        U16(info, static_cast<std::uint32_t>(s.height));
        U16(info, 1);
        U16(info, s.bits);
        return info;
    }
    U32(info, static_cast<std::uint32_t>(s.width));
    U32(info, static_cast<std::uint32_t>(s.height));
    U16(info, 1);
    U16(info, s.bits);
    U32(info, s.compression);
    U32(info, static_cast<std::uint32_t>(s.pixelData.size()));
    U32(info, 2835);
    U32(info, 2835);
    U32(info, s.colorsUsed < 0 ? static_cast<std::uint32_t>(s.palette.size())
                               : static_cast<std::uint32_t>(s.colorsUsed));
    U32(info, 0);
    if (s.infoSize == 40 || s.infoSize >= 108) {
        for (std::uint32_t m : s.masks) U32(info, m);
        if (s.infoSize > 40) {
            for (std::size_t i = s.masks.size(); i < 4; ++i) U32(info, 0);
            U32(info, 0x73524742);  // sRGB
        }
    }
    const int headerEnd = s.infoSize == 40 ? info.size() : static_cast<int>(s.infoSize);
    while (info.size() < headerEnd) info.append(char(0));
    return info;
}

inline QByteArray Build(const Spec& s) {
    const QByteArray info = InfoHeader(s);
    QByteArray pal;
    for (std::uint32_t c : s.palette) {
        U16(pal, c & 0xFFFF);
        pal.append(char((c >> 16) & 0xFF));
        if (s.infoSize != 12) pal.append(char(0));
    }
    const std::uint32_t offset = 14 + info.size() + pal.size() + s.gap;
    QByteArray file("BM");
    U32(file, offset + s.pixelData.size());
    U32(file, 0);
    U32(file, offset);
    return file + info + pal + QByteArray(s.gap, '\x7F') + s.pixelData;
}

// Rows of packed indices (bits 1, 4 or 8), 16-bit pixels, or colours (24; 32 as
// the whole 32-bit value), bottom row first
// unless topDown; each row padded to 4 bytes.
inline QByteArray Rows(const std::vector<std::vector<std::uint32_t>>& rowsTopFirst, int bits,
                       bool topDown) {
    QByteArray out;
    const int h = static_cast<int>(rowsTopFirst.size());
    for (int i = 0; i < h; ++i) {
        const auto& row = rowsTopFirst[topDown ? i : h - 1 - i];
        QByteArray line;
        if (bits >= 16) {
            for (std::uint32_t c : row) {
                U16(line, c & 0xFFFF);
                if (bits >= 24) line.append(char((c >> 16) & 0xFF));
                if (bits == 32) line.append(char(c >> 24));
            }
        } else {
            std::uint32_t acc = 0;
            int filled = 0;
            for (std::uint32_t v : row) {
                acc = (acc << bits) | v;
                filled += bits;
                if (filled == 8) {
                    line.append(char(acc));
                    acc = 0;
                    filled = 0;
                }
            }
            if (filled) line.append(char(acc << (8 - filled)));
        }
        while (line.size() % 4) line.append(char(0));
        out += line;
    }
    return out;
}

using Grid = std::vector<std::vector<std::uint32_t>>;  // top row first

// An uncompressed bitmap of the given rows (indices, 16-bit pixels or colours).
inline Spec Plain(const Grid& rows, int bits, bool topDown,
                  std::vector<std::uint32_t> palette = {}) {
    Spec s;
    s.width = static_cast<int>(rows[0].size());
    s.height = topDown ? -static_cast<int>(rows.size()) : static_cast<int>(rows.size());
    s.bits = bits;
    s.palette = std::move(palette);
    s.pixelData = Rows(rows, bits, topDown);
    return s;
}

inline bool Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace bmp
