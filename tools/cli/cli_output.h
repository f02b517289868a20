#pragma once
// What every command-line program of Lintrope shares: its exit statuses, its messages
// on standard error and its progress bar.

#include <QString>

enum ExitStatus { ExitDone = 0, ExitUsage = 1, ExitRefused = 2, ExitNotWritten = 3, ExitFolds = 4 };

// One line on standard error.
void Say(const QString& text);

// A usage error: what was wrong, then the usage, on standard error. Returns ExitUsage.
int UsageError(const QString& what, const char* usage);

// A one-line bar on standard error, redrawn when the percentage changes; drawn only
// when shown (the caller decides: a terminal, and not quiet).
class ProgressBar {
public:
    ProgressBar(bool shown, int lastRow);
    // Text before the bar ("Frame 3/100"); the bar starts again at 0.
    void SetLabel(const QString& label);
    void Row(int row);
    void Finish();

private:
    static constexpr int Width = 40;
    bool shown_;
    int lastRow_;
    int percent_ = -1;
    QString label_ = "Warping";
};

// While it lives, what the libraries below print on standard error goes nowhere: the
// image libraries print their own complaints ("libpng error: ...") about a file that
// the program then refuses in its own words.
class StderrHeld {
public:
    StderrHeld();
    ~StderrHeld();
    StderrHeld(const StderrHeld&) = delete;
    StderrHeld& operator=(const StderrHeld&) = delete;

private:
    int saved_ = -1;
};

// True when standard error is a terminal.
bool StderrIsTerminal();
