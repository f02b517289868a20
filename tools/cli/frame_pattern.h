#pragma once
// File names of a sequence of frames, as ffmpeg's image2 writes them: a PATTERN such as
// out/f_%04d.png holds exactly one %d or %0Nd (N at most 9), and %% stands for a percent
// sign.

#include <QByteArray>
#include <QString>

struct FramePattern {
    QByteArray before, after;  // around the number, %% already made %
    int width = 0;             // digits at least, zero-padded; 0 for %d
};

// Reads pattern; a malformed one leaves what is wrong in problem.
bool ParseFramePattern(const QByteArray& pattern, FramePattern& out, QString& problem);

// The digits number takes without padding (number >= 0).
int DigitsOf(long long number);

// The name of the frame whose file number is number (>= 0).
QByteArray FrameName(const FramePattern& pattern, long long number);
