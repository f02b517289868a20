#include "rtf_document.h"

#include <QFont>
#include <QTextDocument>
#include <algorithm>

#include "code_page.h"

namespace {

constexpr int MaxBlockChars = LongWordBreaker::MaxLineChars;
// Qt shapes and places every run of one format on its own, at a cost of microseconds
// each: past a first allowance far beyond any real document, the text may change its
// format at most once in RunSpacing characters on average, and a change that comes
// sooner is dropped (the character keeps the format before it). Laying out then costs
// a bounded time per character, and the view answers between its steps.
constexpr int RunSpacing = 16;
constexpr int RunAllowance = 16384;

QTextBlockFormat BlockFormat(const RtfParaState& p) {
    static constexpr Qt::Alignment Aligns[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight,
                                               Qt::AlignJustify};
    QTextBlockFormat f;
    f.setAlignment(Aligns[p.align]);
    f.setLeftMargin(p.left / RtfTwipsPerPixel);
    f.setRightMargin(p.right / RtfTwipsPerPixel);
    f.setTextIndent(p.first / RtfTwipsPerPixel);
    f.setTopMargin(p.before / RtfTwipsPerPixel);
    f.setBottomMargin(p.after / RtfTwipsPerPixel);
    // A hanging first line has a tab stop where the other lines begin (list bullets).
    if (p.first < 0)
        f.setTabPositions({QTextOption::Tab(p.left / RtfTwipsPerPixel, QTextOption::LeftTab)});
    return f;
}

}  // namespace

std::size_t RtfDocumentBuilder::CharStateHash::operator()(const RtfCharState& s) const {
    std::size_t h = (s.bold << 0) | (s.italic << 1) | (s.underline << 2) | (s.strike << 3) |
                    (s.hidden << 4) | (std::size_t{s.vertical} << 5);
    for (int v : {s.font, s.halfPoints, s.fg, s.bg})
        h = h * 1000003u ^ static_cast<std::size_t>(static_cast<unsigned>(v));
    return h;
}

RtfDocumentBuilder::RtfDocumentBuilder(QTextDocument& doc, const RtfTables& tables)
    : cursor_(&doc), tables_(tables), runCredit_(RunAllowance * RunSpacing) {
    cursor_.beginEditBlock();
}

void RtfDocumentBuilder::Text(char32_t c, const RtfCharState& chr, const RtfParaState& para) {
    if (Cut() || chr.hidden || (c < 0x20 && c != '\t')) return;
    if (c == 0x2029) return Paragraph(chr, para);
    if (!budget_.TakeChar(c, chr)) return;
    // Qt reads these as its own block and frame marks.
    if (c == 0xFDD0 || c == 0xFDD1 || (c >= 0xD800 && c <= 0xDFFF)) c = CodePage::Replacement;
    if (pending_.isEmpty()) {
        pendingChar_ = chr;
    } else if (!(pendingChar_ == chr) && runCredit_ >= RunSpacing) {
        runCredit_ -= RunSpacing;
        Flush(para);
        pendingChar_ = chr;
    }
    runCredit_ = std::min(runCredit_ + 1, RunAllowance * RunSpacing);
    if (longWords_.BreakBefore(c)) {
        pending_ += QChar(LongWordBreaker::BreakChar);
        if (blockChars_ >= MaxBlockChars) ContinueBlock(chr, para);
    }
    if (c > 0xFFFF) {
        pending_ += QChar(QChar::highSurrogate(c));
        pending_ += QChar(QChar::lowSurrogate(c));
    } else {
        pending_ += QChar(static_cast<char16_t>(c));
    }
    if (++blockChars_ >= MaxBlockChars && LongWordBreaker::MayBreakAt(c)) ContinueBlock(chr, para);
}

// A view lays a block out whole before it shows any of it, and lays out first the blocks
// it shows: a paragraph of more than MaxBlockChars characters goes on in a new block at
// its next place to break, so that the guide appears at once however long its
// paragraphs are. The space above and the first-line indent stay with the first block,
// the space below with the last.
void RtfDocumentBuilder::ContinueBlock(const RtfCharState& chr, const RtfParaState& para) {
    budget_.TakeLineEnd(chr);
    Flush(para);
    QTextBlockFormat ending = CurrentBlockFormat(para);
    ending.setBottomMargin(0);
    cursor_.setBlockFormat(ending);
    continued_ = true;
    cursor_.insertBlock(CurrentBlockFormat(para), CharFormat(chr));
    blockChars_ = 0;
}

QTextBlockFormat RtfDocumentBuilder::CurrentBlockFormat(const RtfParaState& para) {
    QTextBlockFormat f = BlockFormatNow(para);
    if (continued_) {
        f.setTopMargin(0);
        f.setTextIndent(0);
    }
    return f;
}

void RtfDocumentBuilder::Paragraph(const RtfCharState& chr, const RtfParaState& para) {
    if (Cut() || !budget_.TakeParagraph(chr, para)) return;
    Flush(para);
    cursor_.setBlockFormat(CurrentBlockFormat(para));
    cursor_.insertBlock(BlockFormatNow(para), CharFormat(chr));
    blockFormatted_ = true;
    continued_ = false;
    blockChars_ = 0;
    longWords_.Reset();
}

void RtfDocumentBuilder::Finish(const RtfParaState& para) {
    Flush(para);
    cursor_.endEditBlock();
}

// The block format of the paragraph state now, made again only when it changes.
const QTextBlockFormat& RtfDocumentBuilder::BlockFormatNow(const RtfParaState& para) {
    if (!blockFormatted_ || !(appliedPara_ == para)) {
        appliedPara_ = para;
        block_ = BlockFormat(appliedPara_);
    }
    return block_;
}

void RtfDocumentBuilder::Flush(const RtfParaState& para) {
    if (pending_.isEmpty()) return;
    if (!blockFormatted_ || !(appliedPara_ == para)) {
        cursor_.setBlockFormat(CurrentBlockFormat(para));
        blockFormatted_ = true;
    }
    cursor_.insertText(pending_, CharFormat(pendingChar_));
    pending_.clear();
}

// Formats are made once for each state: a document switches among a few many times.
const QTextCharFormat& RtfDocumentBuilder::CharFormat(const RtfCharState& s) {
    const auto it = formats_.find(s);
    if (it != formats_.end()) return it->second;
    return formats_.emplace(s, MakeCharFormat(s)).first->second;
}

QTextCharFormat RtfDocumentBuilder::MakeCharFormat(const RtfCharState& s) const {
    QTextCharFormat f;
    f.setFontWeight(s.bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(s.italic);
    f.setFontUnderline(s.underline);
    f.setFontStrikeOut(s.strike);
    f.setFontPointSize(s.halfPoints / 2.0);
    f.setVerticalAlignment(s.vertical == 1   ? QTextCharFormat::AlignSuperScript
                           : s.vertical == 2 ? QTextCharFormat::AlignSubScript
                                             : QTextCharFormat::AlignNormal);
    if (const RtfFont* font = tables_.FontOf(s)) {
        const QString name = font->name.trimmed();
        if (!name.isEmpty()) f.setFontFamilies({name});
        f.setFontStyleHint(font->hint);
        f.setFontFixedPitch(font->fixedPitch);
    }
    if (const auto c = tables_.ColorAt(s.fg)) f.setForeground(*c);
    if (s.bg > 0)
        if (const auto c = tables_.ColorAt(s.bg)) f.setBackground(*c);
    return f;
}
