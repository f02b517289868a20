#include "cli_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

void Say(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

int UsageError(const QString& what, const char* usage) {
    Say(what);
    std::fputs(usage, stderr);
    return ExitUsage;
}

ProgressBar::ProgressBar(bool shown, int lastRow) : shown_(shown), lastRow_(lastRow) {}

void ProgressBar::SetLabel(const QString& label) {
    label_ = label;
    percent_ = -1;
}

void ProgressBar::Row(int row) {
    if (!shown_) return;
    const int percent = lastRow_ > 0 ? row * 100 / lastRow_ : 100;
    if (percent == percent_) return;
    percent_ = percent;
    const int filled = percent * Width / 100;
    std::fprintf(stderr, "\r%s [%s%s] %3d%%", label_.toLocal8Bit().constData(),
                 std::string(filled, '#').c_str(), std::string(Width - filled, ' ').c_str(),
                 percent);
    std::fflush(stderr);
}

void ProgressBar::Finish() {
    if (shown_ && percent_ >= 0) std::fputc('\n', stderr);
}

StderrHeld::StderrHeld() {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
}

StderrHeld::~StderrHeld() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
}

bool StderrIsTerminal() {
    return isatty(STDERR_FILENO) != 0;
}
