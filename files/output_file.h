#pragma once
// How every output of the programs (pictures, masks, maps, frames, templates) reaches its
// name. Names are raw bytes, as the command line hands them over: they need not be valid
// UTF-8, and nothing decodes them on the way to the system.
//
// What the name is decides how it is written:
// - a regular file, or no file yet: the bytes go to a temporary file with a short name in
//   the same folder (it fits the file system's limit however long the name is), which is
//   flushed to the disk and then renamed onto the name. The old file stays whole until
//   then, and on any failure the temporary file is removed. The new file keeps the old
//   one's permissions.
// - a symbolic link: it is followed, and what it points at is written as above, so the
//   link stays a link and its target is replaced whole. A link owned by another user in a
//   folder that others can write and that is sticky (/tmp) is refused, as the kernel's
//   protected_symlinks does: someone else may have planted it.
// - a device node or a FIFO: written into directly; it is never replaced.
// - "-": standard output.
// Writes are gathered in a buffer and reach the system in a few large writes. Failures
// keep the system's reason ("No space left on device").

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <functional>
#include <memory>

class OutputFile {
public:
    // Nothing is touched until Open().
    explicit OutputFile(QByteArray name);
    // Without Commit(), a temporary file is removed and the name is left as it was.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool Open(QString* reason);
    // Appends to the buffer, writing it out whenever it fills. After the first failure
    // every later call fails and Commit() gives its reason.
    bool Write(const char* data, qint64 size);
    bool Write(const QByteArray& bytes) { return Write(bytes.constData(), bytes.size()); }
    // Writes the rest, makes it durable and puts the file in place.
    bool Commit(QString* reason);

    // Why a write failed, or an empty string while none has.
    QString Error() const;

    // A write-only sequential device over Write(), for encoders that take a QIODevice.
    QIODevice& Device();

    // True when the output is a standard output, a device or a FIFO: written in place.
    bool InPlace() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The raw bytes of a name given as a QString (the system's encoding, as QFile uses).
QByteArray OutputName(const QString& path);
// The name as messages show it.
QString ShownName(const QByteArray& name);

// Opens name, lets fill write the contents (it returns false with its own reason to give
// up), and commits. On any failure name is left as it was and reason says why.
bool WriteOutput(const QByteArray& name, const std::function<bool(OutputFile&, QString*)>& fill,
                 QString* reason);
// The same for contents already in memory.
bool WriteOutput(const QByteArray& name, const QByteArray& bytes, QString* reason);
