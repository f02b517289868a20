#pragma once
// 8-bit and double-byte Windows, DOS and Macintosh code pages, decoded through Qt's
// converters.

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <array>
#include <bitset>
#include <cstdint>

// One code page's characters for the bytes 0x80 to 0xFF, and which of them begin a
// two-byte character. A code page the converter does not know reads as Windows-1252.
class CodePage {
public:
    static constexpr int Fallback = 1252;
    static constexpr char32_t Replacement = 0xFFFD;

    explicit CodePage(int number);

    // The number asked for; Known() is false when Windows-1252 stands in for it.
    int Number() const { return number_; }
    bool Known() const { return known_; }

    bool IsLead(std::uint8_t b) const { return b >= 0x80 && lead_[b - 0x80]; }
    // The character of a single byte (never a lead byte); unassigned bytes give U+FFFD.
    char32_t Single(std::uint8_t b) const { return b < 0x80 ? b : high_[b - 0x80]; }
    // The character of a lead byte and the byte after it, or U+FFFD.
    char32_t Pair(std::uint8_t lead, std::uint8_t trail) const;

private:
    int number_;
    bool known_ = false;
    QByteArray name_;  // the converter's name for it
    std::array<char32_t, 128> high_{};
    std::bitset<128> lead_;
    mutable QStringDecoder pairs_;
};

// Bytes that are not rich text: UTF-8 when they are valid UTF-8, else Windows-1252.
QString DecodePlainText(const QByteArray& bytes);
