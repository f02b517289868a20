#pragma once
// Reading an input whose format has a size no real file exceeds: never more than that
// bound and one byte, so that /dev/zero or an endless pipe ends in a refusal instead of
// a hang or all of memory.

#include <QByteArray>
#include <QString>

#include "arg_path.h"

enum class BoundedStatus { Ok, TooLarge, Failed };

// Reads the file at path, or standard input when path is null, into bytes: all of it,
// or limit + 1 bytes and TooLarge when it holds more than limit. Failed, with the
// system's reason, when it cannot be opened or read.
BoundedStatus ReadBounded(ArgPath* path, qint64 limit, QByteArray& bytes, QString* reason);
