#pragma once
// The brief guide's file: read with a bound whatever the file turns out to be, and
// shown as rich text or plain text.

#include <QByteArray>

class QIODevice;
class QTextEdit;

struct GuideBytes {
    enum Status { Read, TooBig, Failed };
    Status status = Failed;
    QByteArray bytes;  // the whole file when Read
};

// Reads an open device to its end, taking at most limit + 1 bytes from it: a device
// that goes on past the limit (a huge file, /dev/zero, a pipe) is TooBig. The device
// should be unbuffered, or its own read-ahead may take more.
GuideBytes ReadGuideBytes(QIODevice& device, qint64 limit);

enum class GuideShown {
    NotText,  // the view is left as it was
    Whole,
    Cut,  // the text stops where the view could take no more (see GuideHeight)
};

// Replaces the view's text with the guide's bytes: rich text, else plain text. Bytes
// that hold a NUL are neither.
GuideShown ShowGuide(const QByteArray& bytes, QTextEdit& view);
