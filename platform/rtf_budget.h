#pragma once
// The guide's height allowance (GuideHeight) charged for RTF text as the document is
// built: a character and a line end cost the size of their font, a paragraph end its
// space above and below as well. Once the allowance is spent the text is cut there: the
// rest of the file is left out.

#include "guide_height.h"
#include "rtf_state.h"

class RtfHeightBudget {
public:
    // Each Take returns false, and the text is cut, once the text charged so far fills
    // what the view can take.
    // A character of the text; a line separator (U+2028) ends a line.
    bool TakeChar(char32_t c, const RtfCharState& chr);
    // A paragraph ends.
    bool TakeParagraph(const RtfCharState& chr, const RtfParaState& para);
    // A paragraph goes on in a new block: a line ends, the text is not cut yet.
    void TakeLineEnd(const RtfCharState& chr) { height_.LineEnd(Em(chr)); }

    bool Cut() const { return cut_; }

private:
    // The size of a font in pixels: half-points at 96 pixels an inch.
    static double Em(const RtfCharState& chr) { return chr.halfPoints * 2 / 3.0; }
    bool Fits();

    GuideHeight height_;
    bool cut_ = false;
};
