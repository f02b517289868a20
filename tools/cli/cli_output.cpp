/*
 * Splits standard error in two: descriptor 2 is pointed at /dev/null, while a saved duplicate
 * carries the program's own words. Messages and the bar both go through WriteAll to MessageFd,
 * which is descriptor 2 until HoldLibraryNoise succeeds.
 */
#include "cli_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_UNDEFINED__)
#include <sanitizer/common_interface_defs.h>
#define LINTROPE_SANITIZED 1
#endif

namespace {

int& MessageFd() {
    static int fd = STDERR_FILENO;
    return fd;
}

void WriteAll(const std::string& text) {
    const char* at = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        // write may take only part of the text, so the loop sends the remainder; on failure the
        // remainder is dropped.
        const ssize_t n = ::write(MessageFd(), at, left);
        if (n <= 0) return;
        at += n;
        left -= static_cast<std::size_t>(n);
    }
}

}  // namespace

void HoldLibraryNoise() {
    std::fflush(stderr);
    // The duplicate gets number 3 or higher, clear of the standard descriptors.
    const int saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    // If a step fails, messages keep going to descriptor 2.
    if (saved < 0 || null < 0 || dup2(null, STDERR_FILENO) < 0) {
        if (saved >= 0) close(saved);
        if (null >= 0) close(null);
        return;
    }
    close(null);
    MessageFd() = saved;
#ifdef LINTROPE_SANITIZED
    // A sanitizer's report must still be seen.
    __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<intptr_t>(saved)));
#endif
}

void Say(const QString& text) {
    WriteAll(text.toLocal8Bit().toStdString() + "\n");
}

int SayRefusal(const Refusal& refusal) {
    if (!refusal.why.isEmpty()) Say(refusal.Text());
    return refusal.status;
}

bool StderrIsTerminal() {
    return isatty(MessageFd()) != 0;
}

ProgressBar::ProgressBar(bool shown, int lastRow) : shown_(shown), lastRow_(lastRow) {}

void ProgressBar::SetLabel(const QString& label) {
    label_ = label;
    // -1 equals no percentage from 0 to 100, so the next Row draws.
    percent_ = -1;
}

void ProgressBar::Draw(const QString& line) {
    const qsizetype width = line.size();
    QString text = "\r" + line;
    // Blanks cover what a longer line left behind: 20 characters after 50 need 30.
    if (width < drawn_) text += QString(drawn_ - width, ' ');
    drawn_ = width;
    WriteAll(text.toLocal8Bit().toStdString());
}

void ProgressBar::Stage(const QString& what) {
    if (!shown_) return;
    percent_ = -1;
    Draw(what + "...");
}

void ProgressBar::Row(int row) {
    if (!shown_) return;
    // With lastRow_ at 200, rows 100 and 101 both give 50, and the second draws nothing.
    const int percent = lastRow_ > 0 ? row * 100 / lastRow_ : 100;
    if (percent == percent_) return;
    percent_ = percent;
    const int filled = percent * Width / 100;
    Draw(QString("%1 [%2%3] %4%")
             .arg(label_, QString(filled, '#'), QString(Width - filled, ' '))
             .arg(percent, 3));
}

void ProgressBar::Finish() {
    if (shown_ && drawn_ > 0) WriteAll("\n");
    drawn_ = 0;
}
