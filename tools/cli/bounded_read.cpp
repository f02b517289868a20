/*
 * Collects a file or standard input piece by piece until it ends, fails or passes the limit by one
 * byte.
 */
#include "bounded_read.h"

#include <unistd.h>

#include <QFile>

BoundedStatus ReadBounded(ArgPath* path, qint64 limit, QByteArray& bytes, QString* reason) {
    QFile file;
    if (path) file.setFileName(path->ForReading());
    const bool opened =
        path ? file.open(QIODevice::ReadOnly) : file.open(STDIN_FILENO, QIODevice::ReadOnly);
    if (!opened) {
        if (reason) *reason = file.errorString();
        return BoundedStatus::Failed;
    }
    QByteArray read;
    // A pipe hands its bytes over in pieces: read until its end or past the bound.
    while (read.size() <= limit) {
        // With a limit of 10, a first piece of 4 bytes leaves 7 to ask for.
        const QByteArray piece = file.read(limit + 1 - read.size());
        if (piece.isEmpty()) break;
        read += piece;
    }
    // An empty piece can mean the end or an error; on error the caller's bytes stay untouched.
    if (file.error() != QFileDevice::NoError) {
        if (reason) *reason = file.errorString();
        return BoundedStatus::Failed;
    }
    bytes = std::move(read);
    return bytes.size() > limit ? BoundedStatus::TooLarge : BoundedStatus::Ok;
}
