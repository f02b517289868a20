#include "guide_file.h"

#include <QFontInfo>
#include <QIODevice>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>

#include "code_page.h"
#include "guide_height.h"
#include "long_words.h"
#include "rtf_reader.h"

namespace {
constexpr qint64 ReadPiece = qint64{1} << 20;

// The length of the start of plain text that a view can take, in a font of `em` pixels.
qsizetype FittingLength(const QString& text, double em) {
    GuideHeight height;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const char16_t c = text[at].unicode();
        // Qt's plain text takes each of these as a paragraph's end, and CR LF as one.
        const bool crBeforeLf = c == '\r' && at + 1 < text.size() && text[at + 1] == '\n';
        if (c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029) {
            if (!crBeforeLf) height.LineEnd(em);
        } else if (!QChar::isLowSurrogate(c)) {
            height.Char(em, c == '\t');
        }
        if (height.Full()) return at;
    }
    return text.size();
}
}  // namespace

GuideBytes ReadGuideBytes(QIODevice& device, qint64 limit) {
    // A file's own size saves reading it when it is plainly too big; devices and pipes
    // say 0, so the bytes themselves are counted too.
    const qint64 told = device.isSequential() ? 0 : device.size();
    if (told > limit) return {GuideBytes::TooBig, {}};
    GuideBytes result{GuideBytes::Read, {}};
    QByteArray& bytes = result.bytes;
    bytes.reserve(std::min(told, limit) + 1);
    while (bytes.size() <= limit) {
        const qsizetype at = bytes.size();
        const qint64 want = std::min(limit + 1 - at, ReadPiece);
        bytes.resize(at + want);
        const qint64 got = device.read(bytes.data() + at, want);
        if (got < 0) return {GuideBytes::Failed, {}};
        bytes.resize(at + got);
        if (got == 0) break;
    }
    if (bytes.size() > limit) return {GuideBytes::TooBig, {}};
    return result;
}

GuideShown ShowGuide(const QByteArray& bytes, QTextEdit& view) {
    bool cut = false;
    if (ReadRtf(bytes, *view.document(), &cut)) return cut ? GuideShown::Cut : GuideShown::Whole;
    // No text holds a NUL: a file of them is binary data, not a guide to show.
    if (bytes.contains('\0')) return GuideShown::NotText;
    QString text = DecodePlainText(bytes);
    const qsizetype fits =
        FittingLength(text, QFontInfo(view.document()->defaultFont()).pixelSize());
    cut = fits < text.size();
    if (cut) text.truncate(fits);
    view.setPlainText(BreakLongLines(BreakLongWords(text)));
    return cut ? GuideShown::Cut : GuideShown::Whole;
}
