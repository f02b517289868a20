#pragma once
// The system's own number reader for the warp parameters. Every string yields a
// number: characters it cannot use are skipped.

// text is cut to 255 characters in place (BoundedLength). When outOfRange is given it
// is set when the value lies beyond the double range or the exponent does not fit a
// 32-bit signed integer; the value itself is still returned.
double ParseReal(char* text, bool* outOfRange = nullptr);
