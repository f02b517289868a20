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
    std::vector<std::uint32_t> masks;    // red, green, blue masks for bit fields
};

inline QByteArray Build(const Spec& s) {
    QByteArray info;
    U32(info, 40);
    U32(info, static_cast<std::uint32_t>(s.width));
    U32(info, static_cast<std::uint32_t>(s.height));
    U16(info, 1);
    U16(info, s.bits);
    U32(info, s.compression);
    U32(info, static_cast<std::uint32_t>(s.pixelData.size()));
    U32(info, 2835);
    U32(info, 2835);
    U32(info, static_cast<std::uint32_t>(s.palette.size()));
    U32(info, 0);
    for (std::uint32_t m : s.masks) U32(info, m);
    QByteArray pal;
    for (std::uint32_t c : s.palette) U32(pal, c);
    const std::uint32_t offset = 14 + info.size() + pal.size();
    QByteArray file("BM");
    U32(file, offset + s.pixelData.size());
    U32(file, 0);
    U32(file, offset);
    return file + info + pal + s.pixelData;
}

// Rows of packed indices (bits 1, 4 or 8) or colours (24, 32), bottom row first
// unless topDown; each row padded to 4 bytes.
inline QByteArray Rows(const std::vector<std::vector<std::uint32_t>>& rowsTopFirst, int bits,
                       bool topDown) {
    QByteArray out;
    const int h = static_cast<int>(rowsTopFirst.size());
    for (int i = 0; i < h; ++i) {
        const auto& row = rowsTopFirst[topDown ? i : h - 1 - i];
        QByteArray line;
        if (bits >= 24) {
            for (std::uint32_t c : row) {
                line.append(char(c & 0xFF));
                line.append(char((c >> 8) & 0xFF));
                line.append(char((c >> 16) & 0xFF));
                if (bits == 32) line.append(char(0));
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

inline bool Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace bmp
