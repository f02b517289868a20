#pragma once
// The font every window uses: "MS Sans Serif" at 8 points where it exists. Elsewhere a
// condensed sans serif comes first, whose widths are close enough for the captions to
// fit the sizes the forms give them, then the system's own sans serif.

#include <QFont>

QFont CommonFont();
