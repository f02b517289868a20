#include "help.h"

#include "screen_place.h"

#include <QFile>
#include <QKeyEvent>
#include <QStringDecoder>
#include <QTextDocument>

#include "rtf_reader.h"

THelpWin* HelpWin = nullptr;

namespace {
constexpr const char* HelpFileName = "help.rtf";

QString PlainText(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}
}  // namespace

THelpWin::THelpWin(QWidget* parent) : QWidget(parent, Qt::Window) {
    setupUi(this);
    designSize_ = size();
    connect(CloseButton, &QPushButton::clicked, this, &THelpWin::CloseButtonClick);
    LoadHelp();
}

void THelpWin::LoadHelp() {
    QFile file(HelpFileName);
    if (!file.open(QIODevice::ReadOnly)) return;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return;
    QTextDocument* doc = HelpText->document();
    if (!ReadRtf(bytes, *doc)) HelpText->setPlainText(PlainText(bytes));
    HelpText->moveCursor(QTextCursor::Start);
}

void THelpWin::CloseButtonClick() { close(); }

// Esc closes the guide from the text as well as from the Close button; the read-only
// text passes keys it has no use for on to the window.
void THelpWin::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The text follows all four edges; the Close button keeps its distance from the bottom
// and its centre at the same fraction of the width.
void THelpWin::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int grownW = width() - designSize_.width();
    const int grownH = height() - designSize_.height();
    HelpText->setGeometry(8, 8, 673 + grownW, 401 + grownH);
    const double centre = (312 + CloseButton->width() / 2.0) / designSize_.width();
    CloseButton->move(qRound(centre * width() - CloseButton->width() / 2.0), 416 + grownH);
}

// Centred on the desktop the first time it is shown; later it stays where it was put.
void THelpWin::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (centred_) return;
    centred_ = true;
    CentreOnScreen(this);
}
