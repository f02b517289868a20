#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "large_buffer.h"

namespace {

// Large enough that a picture leaves in a few writes, small enough to cost nothing.
constexpr std::size_t BufferBytes = 1 << 20;
// As the kernel's own limit on links followed in one lookup.
constexpr int MaxLinks = 40;

QString SystemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray FolderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0) return ".";
    if (slash == 0) return "/";
    return path.left(slash);
}

QByteArray LastPartOf(const QByteArray& path) {
    return path.mid(path.lastIndexOf('/') + 1);
}

// The kernel's protected_symlinks rule: a link in a sticky folder that others can write
// is followed only by its owner, or when the folder's owner owns it too.
bool MayFollow(const QByteArray& link, const struct stat& linkStat) {
    if (linkStat.st_uid == geteuid()) return true;
    struct stat folder {};
    if (::stat(FolderOf(link).constData(), &folder) != 0) return true;  // the open will say why
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    return !shared || folder.st_uid == linkStat.st_uid;
}

class Sink : public QIODevice {
public:
    explicit Sink(OutputFile& out) : out_(out) {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override {
        return out_.Write(data, length) ? length : -1;
    }

private:
    OutputFile& out_;
};

}  // namespace

struct OutputFile::State {
    QByteArray name;
    int fd = -1;
    bool isStdout = false;
    bool inPlace = false;
    // A regular file: the folder, the temporary name in it and the final name.
    int folder = -1;
    QByteArray temp, base;
    bool committed = false;

    LargeArray<char> buffer;  // zeroed by the kernel, in few page faults
    std::size_t used = 0;
    int error = 0;    // the first system error
    QString refusal;  // a reason that is not the system's
    std::unique_ptr<Sink> sink;

    bool Fail(int e) {
        if (!error && refusal.isEmpty()) error = e;
        return false;
    }
    QString Reason() const {
        return refusal.isEmpty() ? SystemReason(error ? error : EIO) : refusal;
    }

    bool WriteAll(const char* data, std::size_t size) {
        while (size > 0) {
            const ssize_t n = ::write(fd, data, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return Fail(n < 0 ? errno : EIO);
            data += n;
            size -= std::size_t(n);
        }
        return true;
    }
    bool Flush() {
        if (error || !refusal.isEmpty()) return false;
        const bool ok = WriteAll(buffer.data(), used);
        used = 0;
        return ok;
    }
    bool OpenTemporary(const QByteArray& path, const struct stat* old);
};

OutputFile::OutputFile(QByteArray name) : state_(std::make_unique<State>()) {
    state_->name = std::move(name);
}

OutputFile::~OutputFile() {
    State& s = *state_;
    if (s.fd >= 0 && !s.isStdout) ::close(s.fd);
    if (!s.committed && !s.temp.isEmpty()) ::unlinkat(s.folder, s.temp.constData(), 0);
    if (s.folder >= 0) ::close(s.folder);
}

bool OutputFile::State::OpenTemporary(const QByteArray& path, const struct stat* old) {
    base = LastPartOf(path);
    if (base.isEmpty()) return Fail(EISDIR);
    folder = ::open(FolderOf(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return Fail(errno);
    // An existing file that we may not write is not replaced behind its owner's back.
    if (old && ::faccessat(folder, base.constData(), W_OK, AT_EACCESS) != 0) return Fail(errno);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name =
            ".lt" +
            QByteArray::number(QRandomGenerator::global()->generate64() & 0xFFFFFFFFFFull, 16);
        fd = ::openat(folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            temp = name;
            break;
        }
        if (errno != EEXIST) return Fail(errno);
    }
    if (fd < 0) return Fail(EEXIST);
    if (old) {
        // The new file takes the old one's place with its permissions (and its owner,
        // where we are allowed to give it).
        if (geteuid() == 0) (void)::fchown(fd, old->st_uid, old->st_gid);
        ::fchmod(fd, old->st_mode & 07777);
    }
    return true;
}

bool OutputFile::Open(QString* reason) {
    State& s = *state_;
    s.buffer = LargeArray<char>(BufferBytes);
    auto failed = [&] {
        if (reason) *reason = s.Reason();
        return false;
    };
    if (s.name == "-") {
        s.fd = STDOUT_FILENO;
        s.isStdout = s.inPlace = true;
        return true;
    }
    if (s.name.isEmpty()) return s.Fail(ENOENT), failed();
    QByteArray path = s.name;
    for (int links = 0;; ++links) {
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0) {
            if (errno != ENOENT) return s.Fail(errno), failed();
            // A link of /proc (/dev/stdout → /proc/self/fd/1 → "pipe:[…]") names no path:
            // only the kernel can follow it, to what the name reaches.
            if (links > 0 && ::stat(s.name.constData(), &st) == 0) {
                path = s.name;
                if (S_ISREG(st.st_mode)) {
                    char* real = ::realpath(s.name.constData(), nullptr);
                    if (!real) return s.Fail(errno), failed();
                    path = real;
                    std::free(real);
                }
            } else {
                return s.OpenTemporary(path, nullptr) || failed();
            }
        } else if (S_ISLNK(st.st_mode)) {
            if (links == MaxLinks) return s.Fail(ELOOP), failed();
            if (!MayFollow(path, st)) {
                s.refusal =
                    QString(
                        "%1 is a symbolic link owned by another user in a folder that others can "
                        "write; it is not followed")
                        .arg(ShownName(path));
                return failed();
            }
            QByteArray target(st.st_size > 0 ? st.st_size + 1 : 4096, Qt::Uninitialized);
            const ssize_t n = ::readlink(path.constData(), target.data(), target.size());
            if (n < 0) return s.Fail(errno), failed();
            target.truncate(n);
            path = target.startsWith('/') ? target : FolderOf(path) + "/" + target;
            continue;
        }
        if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode)) {
            s.fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
            if (s.fd < 0) return s.Fail(errno), failed();
            s.inPlace = true;
            return true;
        }
        if (S_ISDIR(st.st_mode)) return s.Fail(EISDIR), failed();
        if (!S_ISREG(st.st_mode)) {
            s.refusal = "it is neither a file, a device nor a FIFO";
            return failed();
        }
        return s.OpenTemporary(path, &st) || failed();
    }
}

bool OutputFile::Write(const char* data, qint64 size) {
    State& s = *state_;
    if (s.fd < 0 || s.error || !s.refusal.isEmpty()) return false;
    auto n = std::size_t(size);
    if (s.used + n > s.buffer.size()) {
        if (!s.Flush()) return false;
        if (n >= s.buffer.size()) return s.WriteAll(data, n);
    }
    std::memcpy(s.buffer.data() + s.used, data, n);
    s.used += n;
    return true;
}

bool OutputFile::Commit(QString* reason) {
    State& s = *state_;
    auto failed = [&] {
        if (reason) *reason = s.Reason();
        return false;
    };
    if (s.fd < 0 || !s.Flush()) return failed();
    if (s.isStdout) {
        s.committed = true;
        return true;
    }
    // Written in place, a device or a FIFO is only closed; a new file first reaches the
    // disk, so that a machine that stops never leaves a cut file under the name.
    if (!s.inPlace && ::fdatasync(s.fd) != 0) return s.Fail(errno), failed();
    const int fd = std::exchange(s.fd, -1);
    if (::close(fd) != 0 && errno != EINTR) return s.Fail(errno), failed();
    if (!s.inPlace && ::renameat(s.folder, s.temp.constData(), s.folder, s.base.constData()) != 0)
        return s.Fail(errno), failed();
    s.committed = true;
    return true;
}

QIODevice& OutputFile::Device() {
    if (!state_->sink) state_->sink = std::make_unique<Sink>(*this);
    return *state_->sink;
}

QString OutputFile::Error() const {
    return state_->error || !state_->refusal.isEmpty() ? state_->Reason() : QString();
}

bool OutputFile::InPlace() const {
    return state_->inPlace;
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

bool WriteOutput(const QByteArray& name, const QByteArray& bytes, QString* reason) {
    return WriteOutput(
        name, [&](OutputFile& out, QString*) { return out.Write(bytes); }, reason);
}
