#pragma once
// Rich Text Format reader for the help text and other RTF the program shows.

#include <QByteArray>

class QTextDocument;

// True when bytes begin with "{\rtf" after optional whitespace.
bool LooksLikeRtf(const QByteArray& bytes);

// Replaces the content of doc with the text and character and paragraph formats read
// from RTF bytes. Returns false, leaving doc untouched, when the bytes are not RTF
// (see LooksLikeRtf); the caller then shows them as plain text. Malformed RTF is read
// as far as it makes sense and never fails. Text beyond what a view can take (see
// GuideHeight) is left out, and *cut, when given, says whether that happened.
bool ReadRtf(const QByteArray& bytes, QTextDocument& doc, bool* cut = nullptr);
