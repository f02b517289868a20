#include "help.h"

#include <QFile>
#include <QKeyEvent>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include "guide_file.h"
#include "screen_place.h"

THelpWin* HelpWin = nullptr;

namespace {
constexpr const char* HelpFileName = "help.rtf";
// Far beyond any guide, and more than the view takes (see GuideHeight): a bigger file
// would only cost start-up time and memory for text that is never shown.
constexpr qint64 MaxHelpBytes = 8 * 1024 * 1024;
constexpr const char* TooBigLine = "Error: Could not load the help file: it is larger than 8 MB.";
constexpr const char* CutLine = "Error: The rest of the help file is not shown: it is too long.";

// A line of its own, in the view's plain format, after the text.
void AppendLine(QTextEdit& view, const QString& line) {
    QTextCursor cursor(view.document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    cursor.insertText(line);
}
}  // namespace

THelpWin::THelpWin(QWidget* parent) : QWidget(parent, Qt::Window) {
    setupUi(this);
    designSize_ = size();
    designText_ = HelpText->geometry();
    designClose_ = CloseButton->geometry();
    connect(CloseButton, &QPushButton::clicked, this, &THelpWin::CloseButtonClick);
    LoadHelp();
}

void THelpWin::LoadHelp() {
    // The guide is a convenience: whatever goes wrong here, start-up goes on silently.
    try {
        // Unbuffered: the file's read-ahead would take more than the limit from an
        // endless file.
        QFile file(HelpFileName);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return;
        const GuideBytes read = ReadGuideBytes(file, MaxHelpBytes);
        if (read.status == GuideBytes::TooBig) HelpText->setPlainText(TooBigLine);
        if (read.status != GuideBytes::Read) return;
        const GuideShown shown = ShowGuide(read.bytes, *HelpText);
        if (shown == GuideShown::NotText) return;
        // A file too long for the view shows its start, and says that more was left out.
        if (shown == GuideShown::Cut) AppendLine(*HelpText, CutLine);
        HelpText->moveCursor(QTextCursor::Start);
    } catch (...) {
    }
}

void THelpWin::CloseButtonClick() {
    close();
}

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
    HelpText->setGeometry(designText_.adjusted(0, 0, grownW, grownH));
    const double half = designClose_.width() / 2.0;
    const double centre = (designClose_.left() + half) / designSize_.width();
    CloseButton->move(qRound(centre * width() - half), designClose_.top() + grownH);
}

// Centred on the desktop the first time it is shown; later it stays where it was put.
void THelpWin::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (centred_) return;
    centred_ = true;
    CentreOnScreen(this);
}
