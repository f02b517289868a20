#pragma once
// What went wrong, on its way up to main: the exit status, what it is about (a file or an
// argument, or nothing) and why. Lower layers return one instead of printing; main says
// it once, as "subject: why", and exits with its status.

#include <QString>

enum ExitStatus { ExitDone = 0, ExitUsage = 1, ExitRefused = 2, ExitNotWritten = 3, ExitFolds = 4 };

struct Refusal {
    int status = ExitDone;  // ExitDone: nothing was refused
    QString subject;
    QString why;

    bool Refused() const { return status != ExitDone; }
    // "subject: why", or why alone.
    QString Text() const { return subject.isEmpty() ? why : subject + ": " + why; }
};

inline Refusal Refuse(int status, const QString& subject, const QString& why) {
    return {status, subject, why};
}

// An output that could not be written, with the system's reason: the one shape every
// program uses.
inline Refusal NotWritten(const QString& subject, const QString& reason) {
    return {ExitNotWritten, subject,
            reason.isEmpty() ? QString("cannot be written") : "cannot be written: " + reason};
}
