#include "code_page.h"

#include <QList>
#include <QStringDecoder>

namespace {

// The names the converter may know a code page by, most likely first.
QList<QByteArray> NamesOf(int number) {
    switch (number) {
        case 10000:
            return {"macintosh"};
        case 10006:
            return {"x-mac-greek"};
        case 10007:
            return {"x-mac-cyrillic"};
        case 10029:
            return {"x-mac-centraleurroman", "x-mac-ce"};
        case 10081:
            return {"x-mac-turkish"};
        default:
            break;
    }
    const QByteArray n = QByteArray::number(number);
    return {"windows-" + n, "cp" + n, "IBM" + n};
}

QByteArray ConverterName(int number) {
    if (number <= 0) return {};
    for (const QByteArray& name : NamesOf(number))
        if (QStringDecoder(name.constData()).isValid()) return name;
    return {};
}

// One character decoded without error, or U+FFFD. C1 controls are what a converter gives
// for bytes its table leaves unassigned.
char32_t OneCharacter(const QString& s, bool error) {
    const QList<uint> ucs4 = s.toUcs4();
    if (error || ucs4.size() != 1) return CodePage::Replacement;
    const char32_t c = ucs4[0];
    return (c >= 0x80 && c <= 0x9F) || c == 0x1A ? CodePage::Replacement : c;
}

}  // namespace

CodePage::CodePage(int number) : number_(number) {
    name_ = ConverterName(number);
    known_ = !name_.isEmpty();
    if (!known_) name_ = ConverterName(Fallback);
    for (int b = 0x80; b <= 0xFF; ++b) {
        if (name_.isEmpty()) {  // no converter for code pages at all: Latin-1
            high_[b - 0x80] = OneCharacter(QString(QChar(b)), false);
            continue;
        }
        QStringDecoder decoder(name_.constData());
        const QString s = decoder(QByteArray(1, static_cast<char>(b)));
        // A byte that gives nothing and no error waits for a second one.
        lead_[b - 0x80] = s.isEmpty() && !decoder.hasError();
        high_[b - 0x80] = lead_[b - 0x80] ? Replacement : OneCharacter(s, decoder.hasError());
    }
}

char32_t CodePage::Pair(std::uint8_t lead, std::uint8_t trail) const {
    if (!IsLead(lead)) return Replacement;
    if (!pairs_.isValid())
        pairs_ = QStringDecoder(name_.constData(), QStringDecoder::Flag::Stateless);
    pairs_.resetState();
    const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    const QString s = pairs_(QByteArrayView(bytes, 2));
    return OneCharacter(s, pairs_.hasError());
}

QString DecodePlainText(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    if (!utf8.hasError()) return text;
    QStringDecoder western("windows-1252");
    return western.isValid() ? western(bytes) : QString::fromLatin1(bytes);
}
