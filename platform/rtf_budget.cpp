/*
 * Adds each cost to a running height and then tests it, so the item that fills it is itself
 * refused.
 */
#include "rtf_budget.h"

bool RtfHeightBudget::TakeChar(char32_t c, const RtfCharState& chr) {
    if (c == 0x2028)
        height_.LineEnd(Em(chr));
    else
        height_.Char(Em(chr), c == '\t');
    return Fits();
}

bool RtfHeightBudget::TakeParagraph(const RtfCharState& chr, const RtfParaState& para) {
    height_.LineEnd(Em(chr));
    height_.Space((para.before + para.after) / RtfTwipsPerPixel);
    return Fits();
}

bool RtfHeightBudget::Fits() {
    // cut_ is never cleared, so a refusal is final.
    if (height_.Full()) cut_ = true;
    return !cut_;
}
