#pragma once
// Builds a QTextDocument from the text and formats an RTF parser reads: runs of one
// format, paragraphs as blocks, and the guards that keep Qt's layout of the result fast
// (few format changes, long words broken, long paragraphs carried on in new blocks) and
// within the guide's height allowance.

#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <cstddef>
#include <unordered_map>

#include "long_words.h"
#include "rtf_budget.h"
#include "rtf_state.h"

class QTextDocument;

class RtfDocumentBuilder {
public:
    // Appends to doc, with the fonts and colours that tables holds when a format is made.
    RtfDocumentBuilder(QTextDocument& doc, const RtfTables& tables);

    // A character of the body text, in the formats in effect.
    void Text(char32_t c, const RtfCharState& chr, const RtfParaState& para);
    // A paragraph ends: it takes the paragraph formats in effect at its end.
    void Paragraph(const RtfCharState& chr, const RtfParaState& para);
    // The font or colour table changed: formats made with it as it was are made again.
    void TablesChanged() { formats_.clear(); }
    // The text ends; the last paragraph keeps the formats in effect.
    void Finish(const RtfParaState& para);

    // True once the text reached the height allowance: it takes no more.
    bool Cut() const { return budget_.Cut(); }

private:
    struct CharStateHash {
        std::size_t operator()(const RtfCharState& s) const;
    };

    void ContinueBlock(const RtfCharState& chr, const RtfParaState& para);
    QTextBlockFormat CurrentBlockFormat(const RtfParaState& para);
    const QTextBlockFormat& BlockFormatNow(const RtfParaState& para);
    void Flush(const RtfParaState& para);
    const QTextCharFormat& CharFormat(const RtfCharState& s);
    QTextCharFormat MakeCharFormat(const RtfCharState& s) const;

    QTextCursor cursor_;
    const RtfTables& tables_;
    std::unordered_map<RtfCharState, QTextCharFormat, CharStateHash> formats_;
    QTextBlockFormat block_;  // of appliedPara_
    LongWordBreaker longWords_;
    int runCredit_;           // a format change takes RunSpacing
    int blockChars_ = 0;      // characters in the block being filled
    bool continued_ = false;  // it carries on a paragraph begun in an earlier block
    RtfHeightBudget budget_;

    QString pending_;  // text not yet inserted, all in pendingChar_
    RtfCharState pendingChar_;
    RtfParaState appliedPara_;
    bool blockFormatted_ = false;
};
