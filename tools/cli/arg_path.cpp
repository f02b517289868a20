#include "arg_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <utility>

namespace {
QString ProcPath(int fd) {
    return QString("/proc/self/fd/%1").arg(fd);
}

QString SystemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}
}  // namespace

ArgPath::ArgPath(QByteArray raw) : raw_(std::move(raw)), shown_(QFile::decodeName(raw_)) {}

ArgPath::~ArgPath() {
    if (fd_ >= 0) ::close(fd_);
}

ArgPath::ArgPath(ArgPath&& other) noexcept
    : raw_(std::move(other.raw_)), shown_(std::move(other.shown_)), fd_(std::exchange(other.fd_, -1)) {}

ArgPath& ArgPath::operator=(ArgPath&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        raw_ = std::move(other.raw_);
        shown_ = std::move(other.shown_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

bool ArgPath::Decodable() const {
    return QFile::encodeName(shown_) == raw_;
}

QString ArgPath::ForReading() {
    if (Decodable()) return shown_;
    if (fd_ < 0) fd_ = ::open(raw_.constData(), O_RDONLY | O_CLOEXEC);
    return fd_ >= 0 ? ProcPath(fd_) : shown_;
}

bool WriteThrough(const ArgPath& path, const std::function<bool(const QString&, QString*)>& write,
                  QString* reason) {
    if (path.Decodable()) return write(path.Shown(), reason);

    const QByteArray& raw = path.Raw();
    const qsizetype slash = raw.lastIndexOf('/');
    const QByteArray dirName = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : raw.left(slash);
    const QByteArray base = slash < 0 ? raw : raw.mid(slash + 1);
    const int dir = ::open(dirName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || base.isEmpty()) {
        if (reason) *reason = SystemReason(dir < 0 ? errno : EISDIR);
        if (dir >= 0) ::close(dir);
        return false;
    }
    const QByteArray temp = ".lintrope-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    bool ok = write(ProcPath(dir) + "/" + QString::fromLatin1(temp), reason);
    if (ok) {
        // The new file keeps the permissions of the one it replaces.
        struct stat old {};
        if (::fstatat(dir, base.constData(), &old, 0) == 0)
            ::fchmodat(dir, temp.constData(), old.st_mode & 07777, 0);
        if (::renameat(dir, temp.constData(), dir, base.constData()) != 0) {
            if (reason) *reason = SystemReason(errno);
            ::unlinkat(dir, temp.constData(), 0);
            ok = false;
        }
    }
    ::close(dir);
    return ok;
}
