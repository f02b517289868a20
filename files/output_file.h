#pragma once
// Outputs as pictures and templates reach them: safe_output.h, with Qt's strings and a
// device for encoders.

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
    // Writes at an offset, for an output that is not written in place (SafeOutput::WriteAt).
    bool WriteAt(qint64 offset, const char* data, qint64 size);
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
