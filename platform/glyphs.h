#pragma once
// The pictures on the Yes and No buttons: a green check mark and a red circle with a
// diagonal bar, 18 x 18, with a greyed form for the disabled state.

#include <QIcon>

QIcon YesGlyph();
QIcon NoGlyph();
