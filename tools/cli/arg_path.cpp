/*
 * Keeps a file name both as raw bytes and as decoded text, and gives Qt a /proc/self/fd path when
 * the two disagree.
 */
#include "arg_path.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>
#include <utility>

namespace {
QString ProcPath(int fd) {
    return QString("/proc/self/fd/%1").arg(fd);
}
}  // namespace

ArgPath::ArgPath(QByteArray raw) : raw_(std::move(raw)), shown_(QFile::decodeName(raw_)) {}

ArgPath::~ArgPath() {
    if (fd_ >= 0) ::close(fd_);
}

// The source is left with -1, so one object alone closes the descriptor.
ArgPath::ArgPath(ArgPath&& other) noexcept
    : raw_(std::move(other.raw_)),
      shown_(std::move(other.shown_)),
      fd_(std::exchange(other.fd_, -1)) {}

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
    // A byte that decoding replaced encodes back differently, so the comparison fails.
    return QFile::encodeName(shown_) == raw_;
}

QString ArgPath::ForReading() {
    if (Decodable()) return shown_;
    // Opened on the first call that needs it; later calls reuse the descriptor.
    if (fd_ < 0) fd_ = ::open(raw_.constData(), O_RDONLY | O_CLOEXEC);
    return fd_ >= 0 ? ProcPath(fd_) : shown_;
}
