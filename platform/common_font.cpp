/*
 * Builds the font afresh on each call, listing families in order of preference before the style
 * hint.
 */
#include "common_font.h"

#include <QStringList>

QFont CommonFont() {
    QFont font;
    font.setFamilies(QStringList() << "MS Sans Serif"
                                   << "DejaVu Sans Condensed"
                                   << "Liberation Sans Narrow");
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    return font;
}
