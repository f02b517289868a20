#include "safe_output.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "large_buffer.h"

namespace {

// Large enough that a picture leaves in a few writes, small enough to cost nothing.
constexpr std::size_t BufferBytes = 1 << 20;
// As the kernel's own limit on links followed in one lookup.
constexpr int MaxLinks = 40;

std::string SystemReason(int error) {
    return std::strerror(error);
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string LastPartOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A short name no other writer is likely to pick: 40 random bits, or without them bits
// that still differ from one attempt to the next.
std::string TemporaryName(int attempt) {
    std::uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, 0) != static_cast<ssize_t>(sizeof bits)) {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        bits = (static_cast<std::uint64_t>(::getpid()) << 24 ^
                static_cast<std::uint64_t>(now.tv_nsec) ^ static_cast<std::uint64_t>(attempt)) *
               0x9E3779B97F4A7C15ull;
    }
    char name[16];
    std::snprintf(name, sizeof name, ".lt%llx",
                  static_cast<unsigned long long>(bits & 0xFFFFFFFFFFull));
    return name;
}

// The kernel's protected_symlinks rule: a link in a sticky folder that others can write
// is followed only by its owner, or when the folder's owner owns it too.
bool MayFollow(const std::string& link, const struct stat& linkStat) {
    if (linkStat.st_uid == geteuid()) return true;
    struct stat folder {};
    if (::stat(FolderOf(link).c_str(), &folder) != 0) return true;  // the open will say why
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    return !shared || folder.st_uid == linkStat.st_uid;
}

}  // namespace

struct SafeOutput::State {
    std::string name;
    int fd = -1;
    bool isStdout = false;
    bool inPlace = false;
    // A regular file: the folder, the temporary name in it and the final name.
    int folder = -1;
    std::string temp, base;
    bool committed = false;

    LargeArray<char> buffer;  // zeroed by the kernel, in few page faults
    std::size_t used = 0;
    int error = 0;        // the first system error
    std::string refusal;  // a reason that is not the system's

    bool Fail(int e) {
        if (!error && refusal.empty()) error = e;
        return false;
    }
    std::string Reason() const {
        return refusal.empty() ? SystemReason(error ? error : EIO) : refusal;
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
        if (error || !refusal.empty()) return false;
        const bool ok = WriteAll(buffer.data(), used);
        used = 0;
        return ok;
    }
    bool OpenTemporary(const std::string& path, const struct stat* old);
};

SafeOutput::SafeOutput(std::string name) : state_(std::make_unique<State>()) {
    state_->name = std::move(name);
}

SafeOutput::~SafeOutput() {
    State& s = *state_;
    if (s.fd >= 0 && !s.isStdout) ::close(s.fd);
    if (!s.committed && !s.temp.empty()) ::unlinkat(s.folder, s.temp.c_str(), 0);
    if (s.folder >= 0) ::close(s.folder);
}

bool SafeOutput::State::OpenTemporary(const std::string& path, const struct stat* old) {
    base = LastPartOf(path);
    if (base.empty()) return Fail(EISDIR);
    folder = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return Fail(errno);
    // An existing file that we may not write is not replaced behind its owner's back.
    if (old && ::faccessat(folder, base.c_str(), W_OK, AT_EACCESS) != 0) return Fail(errno);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = TemporaryName(attempt);
        fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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

bool SafeOutput::Open(std::string* reason) {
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
    if (s.name.empty()) return s.Fail(ENOENT), failed();
    std::string path = s.name;
    for (int links = 0;; ++links) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT) return s.Fail(errno), failed();
            // A link of /proc (/dev/stdout → /proc/self/fd/1 → "pipe:[…]") names no path:
            // only the kernel can follow it, to what the name reaches.
            if (links > 0 && ::stat(s.name.c_str(), &st) == 0) {
                path = s.name;
                if (S_ISREG(st.st_mode)) {
                    char* real = ::realpath(s.name.c_str(), nullptr);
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
                s.refusal = path +
                            " is a symbolic link owned by another user in a folder that others "
                            "can write; it is not followed";
                return failed();
            }
            std::string target(st.st_size > 0 ? std::size_t(st.st_size) + 1 : 4096, '\0');
            const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
            if (n < 0) return s.Fail(errno), failed();
            target.resize(std::size_t(n));
            path = target.starts_with('/') ? target : FolderOf(path) + "/" + target;
            continue;
        }
        if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode)) {
            s.fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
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

bool SafeOutput::Write(const char* data, std::size_t size) {
    State& s = *state_;
    if (s.fd < 0 || s.error || !s.refusal.empty()) return false;
    const std::size_t n = size;
    if (s.used + n > s.buffer.size()) {
        if (!s.Flush()) return false;
        if (n >= s.buffer.size()) return s.WriteAll(data, n);
    }
    std::memcpy(s.buffer.data() + s.used, data, n);
    s.used += n;
    return true;
}

bool SafeOutput::WriteAt(std::uint64_t offset, const char* data, std::size_t size) {
    State& s = *state_;
    if (s.fd < 0 || s.inPlace) return s.Fail(ESPIPE);
    if (!s.Flush()) return false;
    while (size > 0) {
        const ssize_t n = ::pwrite(s.fd, data, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return s.Fail(n < 0 ? errno : EIO);
        data += n;
        size -= std::size_t(n);
        offset += std::uint64_t(n);
    }
    return true;
}

bool SafeOutput::Commit(std::string* reason) {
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
    if (!s.inPlace && ::renameat(s.folder, s.temp.c_str(), s.folder, s.base.c_str()) != 0)
        return s.Fail(errno), failed();
    s.committed = true;
    return true;
}

std::string SafeOutput::Error() const {
    return state_->error || !state_->refusal.empty() ? state_->Reason() : std::string();
}

bool SafeOutput::InPlace() const {
    return state_->inPlace;
}
