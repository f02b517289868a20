#pragma once
// The RTF parser: groups, control words, code pages and Unicode escapes, the font and
// colour tables.

#include <QByteArray>

#include "rtf_state.h"

class RtfDocumentBuilder;

// Reads RTF bytes from start (where "{\rtf" begins) to the end of the document's group:
// the font and colour tables into tables, the body's text with its formats into out.
// Reading stops early once out is cut; out is finished either way. Malformed RTF is read
// as far as it makes sense.
void ParseRtf(const QByteArray& bytes, qsizetype start, RtfTables& tables, RtfDocumentBuilder& out);
