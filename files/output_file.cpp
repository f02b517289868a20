/*
 * Adapts SafeOutput to Qt's strings and, for encoders that want a QIODevice, to a sequential
 * device whose bytes end up in the same Write. WriteOutput runs the whole sequence of open, fill
 * and commit; a failure before the commit returns early and leaves the cleanup to the destructor.
 */
#include "output_file.h"

#include <QFile>

#include "safe_output.h"

namespace {

QString Reason(const std::string& reason) {
    return QString::fromLocal8Bit(reason.data(), static_cast<qsizetype>(reason.size()));
}

// A write-only sequential device over OutputFile::Write, for encoders that take one.
class Sink : public QIODevice {
public:
    explicit Sink(OutputFile& out) : out_(out) {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    // All or nothing: the encoder sees the full length or -1, never a partial write.
    qint64 writeData(const char* data, qint64 length) override {
        return out_.Write(data, length) ? length : -1;
    }

private:
    OutputFile& out_;
};

}  // namespace

struct OutputFile::State {
    explicit State(const QByteArray& name) : out(name.toStdString()) {}
    SafeOutput out;
    std::unique_ptr<Sink> sink;
};

OutputFile::OutputFile(QByteArray name) : state_(std::make_unique<State>(name)) {}

// Defined here because State is incomplete in the header, where unique_ptr could not delete it.
OutputFile::~OutputFile() = default;

bool OutputFile::Open(QString* reason) {
    std::string why;
    if (state_->out.Open(&why)) return true;
    if (reason) *reason = Reason(why);
    return false;
}

bool OutputFile::Write(const char* data, qint64 size) {
    // A negative size is refused before the cast, which would turn it into a huge unsigned one.
    return size >= 0 && state_->out.Write(data, static_cast<std::size_t>(size));
}

bool OutputFile::WriteAt(qint64 offset, const char* data, qint64 size) {
    return offset >= 0 && size >= 0 &&
           state_->out.WriteAt(static_cast<std::uint64_t>(offset), data,
                               static_cast<std::size_t>(size));
}

bool OutputFile::Commit(QString* reason) {
    std::string why;
    if (state_->out.Commit(&why)) return true;
    if (reason) *reason = Reason(why);
    return false;
}

QIODevice& OutputFile::Device() {
    // Made on the first call and reused after that; it belongs to this OutputFile, so the
    // reference must not outlive it.
    if (!state_->sink) state_->sink = std::make_unique<Sink>(*this);
    return *state_->sink;
}

QString OutputFile::Error() const {
    return Reason(state_->out.Error());
}

bool OutputFile::InPlace() const {
    return state_->out.InPlace();
}

QByteArray OutputName(const QString& path) {
    return QFile::encodeName(path);
}

QString ShownName(const QByteArray& name) {
    return QFile::decodeName(name);
}

bool WriteOutput(const QByteArray& name, const std::function<bool(OutputFile&, QString*)>& fill,
                 QString* reason) {
    OutputFile out(name);
    // When opening fails, fill is never called.
    if (!out.Open(reason)) return false;
    QString own;
    if (!fill(out, &own)) {
        // The file's own failure (a full disk) is the reason, when there is one: the
        // encoder only knows that its write did not go through.
        if (reason) *reason = out.Error().isEmpty() ? own : out.Error();
        return false;
    }
    return out.Commit(reason);
}

// The callback gives no reason of its own, since a failed Write leaves one in Error().
bool WriteOutput(const QByteArray& name, const QByteArray& bytes, QString* reason) {
    return WriteOutput(
        name, [&](OutputFile& out, QString*) { return out.Write(bytes); }, reason);
}
