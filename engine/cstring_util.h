#pragma once
// Helpers for zero-terminated 8-bit strings.

#include <cstddef>

// Counts the characters of text, at most 255. When a 256th character exists the
// string is cut in place after the 255th and 255 is returned.
std::size_t BoundedLength(char* text);

// Compares position by position as signed 8-bit values (lower-cased first when
// caseSensitive is false); 0 when equal, else the first difference.
int CompareCString(const char* a, const char* b, bool caseSensitive);
