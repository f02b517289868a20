#pragma once
// What an RTF group's control words set, and the document's font and colour tables: the
// parser keeps them as it reads, the document builder turns them into Qt's formats.

#include <QColor>
#include <QFont>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

constexpr int RtfDefaultHalfPoints = 24;
constexpr double RtfTwipsPerPixel = 15.0;  // 1440 twips an inch, 96 pixels an inch

struct RtfCharState {
    bool bold = false, italic = false, underline = false, strike = false, hidden = false;
    std::uint8_t vertical = 0;  // 0 normal, 1 superscript, 2 subscript
    int font = -1;              // -1: the document's default font
    int halfPoints = RtfDefaultHalfPoints;
    int fg = 0;  // colour table indices; fg 0 may be "auto", bg 0 is none
    int bg = 0;
    bool operator==(const RtfCharState&) const = default;
};

struct RtfParaState {
    std::uint8_t align = 0;  // 0 left, 1 centre, 2 right, 3 justified
    int left = 0, right = 0, first = 0, before = 0, after = 0;  // twips
    bool operator==(const RtfParaState&) const = default;
};

struct RtfFont {
    QString name;
    int codePage = 0;
    bool named = false;  // the name ended with ';'
    // Without a hint of its own a font would take the application font's sans serif one,
    // and a face that is not installed would fall back to a sans serif whatever it is.
    QFont::StyleHint hint = QFont::AnyStyle;
    bool fixedPitch = false;
};

struct RtfColor {
    int r = 0, g = 0, b = 0;
    bool set = false;  // an entry without components is "auto"
};

struct RtfTables {
    std::map<int, RtfFont> fonts;
    std::vector<RtfColor> colors;
    int defaultFont = 0;

    const RtfFont* FindFont(int index) const {
        const auto it = fonts.find(index);
        return it == fonts.end() ? nullptr : &it->second;
    }
    // The font of a character state: its own, or the document's default one.
    const RtfFont* FontOf(const RtfCharState& s) const {
        return FindFont(s.font < 0 ? defaultFont : s.font);
    }
    std::optional<QColor> ColorAt(int index) const {
        if (index < 0 || static_cast<std::size_t>(index) >= colors.size()) return std::nullopt;
        const RtfColor& e = colors[static_cast<std::size_t>(index)];
        if (!e.set) return std::nullopt;
        return QColor(e.r, e.g, e.b);
    }
};
