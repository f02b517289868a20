/*
 * Finds the RTF signature past leading whitespace, then empties the document and lets the parser
 * fill it through a builder, both working on one set of tables.
 */
#include "rtf_reader.h"

#include <QTextDocument>

#include "rtf_document.h"
#include "rtf_parser.h"

namespace {

qsizetype RtfStart(const QByteArray& bytes) {
    qsizetype i = 0;
    while (i < bytes.size() && (bytes[i] == ' ' || (bytes[i] >= '\t' && bytes[i] <= '\r'))) ++i;
    // mid() stops at the end of the data, so input shorter than five bytes compares unequal and
    // gives -1.
    return bytes.mid(i, 5) == "{\\rtf" ? i : -1;
}

}  // namespace

bool LooksLikeRtf(const QByteArray& bytes) {
    return RtfStart(bytes) >= 0;
}

bool ReadRtf(const QByteArray& bytes, QTextDocument& doc, bool* cut) {
    const qsizetype start = RtfStart(bytes);
    if (start < 0) return false;
    const bool undo = doc.isUndoRedoEnabled();
    doc.setUndoRedoEnabled(false);  // a loaded document starts with nothing to undo
    doc.clear();
    RtfTables tables;
    RtfDocumentBuilder builder(doc, tables);
    ParseRtf(bytes, start, tables, builder);
    if (cut) *cut = builder.Cut();
    doc.setUndoRedoEnabled(undo);
    return true;
}
