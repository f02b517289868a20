// The help text is read from a file beside the program: any bytes either read as RTF
// (as far as they make sense) or are refused with the document left as it was. The
// document is also laid out, as the help window does, so that formats read from the
// file reach Qt's layout.
#include <QByteArray>
#include <QGuiApplication>
#include <QTextDocument>
#include <cstdint>
#include <cstdlib>

#include "rtf_reader.h"

// fontconfig keeps its font cache until the process ends; that is not a leak of ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Headless: the platform plugin is chosen when the application object is made.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    static const QString before = QStringLiteral("left as it was");
    QTextDocument doc;
    doc.setPlainText(before);
    const bool rtf = LooksLikeRtf(bytes);
    if (ReadRtf(bytes, doc) != rtf) std::abort();
    if (!rtf) {
        if (doc.toPlainText() != before) std::abort();
        return 0;
    }
    doc.setTextWidth(450);
    const QSizeF laidOut = doc.size();
    if (!(laidOut.width() >= 0 && laidOut.height() >= 0)) std::abort();
    return 0;
}
