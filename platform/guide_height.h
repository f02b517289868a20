#pragma once
// How much text the guide's view can take.
//
// Qt's text layout places nothing lower than 8,388,607 pixels: a document taller than
// that is never finished, and its view stops answering (a million empty lines, or a few
// thousand lines of a huge font, are enough). Each line also costs time and memory when
// the text is built. A guide therefore stops after MaxLines lines, or where its height,
// estimated generously at the narrowest width the view can have, reaches MaxPixels.
//
// The estimate: a line is 1.5 times the size of its largest character high; a character
// is as wide as its size (a tab as a default tab stop), and the text fills lines of
// NarrowestText pixels.

#include <algorithm>

class GuideHeight {
public:
    static constexpr double MaxPixels = 4'000'000;
    static constexpr long MaxLines = 200'000;
    static constexpr double NarrowestText = 256;  // the view at its minimum width
    static constexpr double TabAdvance = 80;      // Qt's default tab stop
    static constexpr double LineSpacing = 1.5;

    // A character of a font `em` pixels in size.
    void Char(double em, bool tab = false) {
        const double advance = tab ? std::max(em, TabAdvance) : em;
        pixels_ += advance * LineSpacing * em / NarrowestText;
        lineEm_ = std::max(lineEm_, em);
    }
    // A line ends: a paragraph, a line separator, a paragraph that goes on in a new block.
    void LineEnd(double em) {
        pixels_ += LineSpacing * std::max(lineEm_, em);
        lineEm_ = 0;
        ++lines_;
    }
    // Space above or below a paragraph.
    void Space(double pixels) { pixels_ += std::max(pixels, 0.0); }

    bool Full() const { return lines_ >= MaxLines || pixels_ >= MaxPixels; }

private:
    double pixels_ = 0;
    double lineEm_ = 0;  // the largest character of the line being filled
    long lines_ = 0;
};
