#pragma once
// What every command-line program of Lintrope says on standard error, and its progress
// bar. The image libraries below print complaints of their own ("libpng error: ...")
// about files that the program then refuses in its own words: main holds them back once,
// for the whole run, and the program's own words go out through a descriptor of their own.

#include <QString>

#include "refusal.h"

// Once, at the start of main: what the libraries print on standard error goes nowhere
// from now on, and Say still reaches the real standard error.
void HoldLibraryNoise();

// One line on standard error.
void Say(const QString& text);

// A refusal said once ("subject: why"); returns its status.
int SayRefusal(const Refusal& refusal);

// True when standard error is a terminal.
bool StderrIsTerminal();

// A one-line bar on standard error, redrawn when what it shows changes; drawn only when
// shown (the caller decides: a terminal, and not quiet).
class ProgressBar {
public:
    ProgressBar(bool shown, int lastRow);
    ~ProgressBar() { Finish(); }
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;
    // Text before the bar ("Frame 3/100"); the bar starts again at 0.
    void SetLabel(const QString& label);
    // A step without rows: "Reading", "Writing".
    void Stage(const QString& what);
    void SetRows(int lastRow) { lastRow_ = lastRow; }
    void Row(int row);
    // Ends the bar's line, if one is drawn.
    void Finish();

private:
    void Draw(const QString& line);
    static constexpr int Width = 40;
    bool shown_;
    int lastRow_;
    int percent_ = -1;
    QString label_ = "Warping";
    qsizetype drawn_ = 0;
};
