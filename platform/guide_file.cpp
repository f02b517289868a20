#include "guide_file.h"

#include <QIODevice>
#include <QTextEdit>
#include <algorithm>

#include "code_page.h"
#include "long_words.h"
#include "rtf_reader.h"

namespace {
constexpr qint64 ReadPiece = qint64{1} << 20;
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

bool ShowGuide(const QByteArray& bytes, QTextEdit& view) {
    if (ReadRtf(bytes, *view.document())) return true;
    // No text holds a NUL: a file of them is binary data, not a guide to show.
    if (bytes.contains('\0')) return false;
    view.setPlainText(BreakLongLines(BreakLongWords(DecodePlainText(bytes))));
    return true;
}
