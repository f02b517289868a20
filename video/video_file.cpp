/*
 * Writes a file beside its destination and moves it into place at the end. Open resolves links,
 * then decides between writing straight into a FIFO, device or descriptor and creating a new file
 * in the destination's folder, nameless if possible. Write and Seek work on that descriptor, and
 * the first failed write is remembered, so that Commit refuses to publish an incomplete file. The
 * destructor undoes whatever Commit did not finish, guided by which of fd_, temp_ and dir_ are
 * still set.
 */
#include "video_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QRandomGenerator>
#include <cerrno>
#include <climits>
#include <cstring>

namespace {

// "clip.gif" gives ".", "/clip.gif" gives "/" and "out/clip.gif" gives "out".
QByteArray FolderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

// Without a slash the index is -1 and the whole path returns; a trailing slash leaves an empty
// name, which Open refuses.
QByteArray BaseOf(const QByteArray& path) {
    return path.mid(path.lastIndexOf('/') + 1);
}

// A hidden name short enough for any file system, unlikely to be taken.
QByteArray HiddenName() {
    return ".lintrope-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
}

// Follows the symbolic links from path to the name that is to be written, as opening it
// would, so that the link stays and its target is replaced. Refuses a link owned by
// another user in a folder that others can write: who placed it there chose the target.
bool FollowLinks(QByteArray& path, QString* reason) {
    for (int hops = 0;; ++hops) {
        struct stat link {};
        if (::lstat(path.constData(), &link) != 0) {
            if (errno == ENOENT) return true;  // a new name; a missing folder shows later
            *reason = VideoFile::Reason(errno);
            return false;
        }
        if (!S_ISLNK(link.st_mode)) return true;
        // Forty links are followed and the next one is refused, which also ends a circle of links.
        if (hops == 40) {
            *reason = VideoFile::Reason(ELOOP);
            return false;
        }
        const QByteArray folder = FolderOf(path);
        struct stat dir {};
        if (link.st_uid != ::geteuid() && ::stat(folder.constData(), &dir) == 0 &&
            (dir.st_mode & S_IWOTH)) {
            *reason =
                "a symbolic link of another user, in a folder that others can write, "
                "is not followed";
            return false;
        }
        QByteArray target(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.constData(), target.data(), target.size());
        // readlink cuts a long target without an error, so a result that fills the buffer counts
        // as too long.
        if (n < 0 || n >= target.size()) {
            *reason = VideoFile::Reason(n < 0 ? errno : ENAMETOOLONG);
            return false;
        }
        target.truncate(n);
        // A relative target starts from the link's folder, not the working directory: "out/a.gif"
        // pointing to "b.gif" leads to "out/b.gif".
        path = target.startsWith('/') ? target : folder + "/" + target;
    }
}

}  // namespace

QString VideoFile::Reason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

std::unique_ptr<VideoFile> VideoFile::Open(const QByteArray& path, QString* reason) {
    QString why;
    QByteArray name = path;
    if (!FollowLinks(name, &why)) {
        if (reason) *reason = why;
        return nullptr;
    }
    std::unique_ptr<VideoFile> file(new VideoFile);
    auto fail = [&](int error) {
        if (reason) *reason = Reason(error);
        return nullptr;
    };

    struct stat old {};
    const bool exists = ::stat(name.constData(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode)) return fail(EISDIR);
    if (exists && !S_ISREG(old.st_mode)) {
        file->fd_ = ::open(name.constData(), O_WRONLY | O_CLOEXEC);
        if (file->fd_ < 0) return fail(errno);
        file->direct_ = true;
        return file;
    }
    // Replacing would take the file from whoever may not write it.
    if (exists && ::access(name.constData(), W_OK) != 0) return fail(errno);

    file->name_ = BaseOf(name);
    if (file->name_.isEmpty()) return fail(EISDIR);
    // Held open so that creating, linking and renaming all happen in this same folder, even if its
    // path changes meanwhile.
    file->dir_ = ::open(FolderOf(name).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (file->dir_ < 0) return fail(errno);
    // With -1, Commit leaves a new file the mode it was created with, 0666 less the umask.
    file->mode_ = exists ? int(old.st_mode & 07777) : -1;
    file->seekable_ = true;
    file->fd_ = ::openat(file->dir_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (file->fd_ >= 0) return file;
    // Both errors can mean that nameless files are not supported here, EISDIR coming from kernels
    // that do not know the flag; other errors are final.
    if (errno != EOPNOTSUPP && errno != EISDIR) return fail(errno);
    // O_EXCL never opens an existing file, so a taken name only leads to another draw.
    for (int attempt = 0; attempt < 100 && file->fd_ < 0; ++attempt) {
        file->temp_ = HiddenName();
        file->fd_ = ::openat(file->dir_, file->temp_.constData(),
                             O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        if (file->fd_ < 0 && errno != EEXIST) break;
    }
    if (file->fd_ < 0) {
        // No file of ours bears this name, so the destructor must not unlink it.
        file->temp_.clear();
        return fail(errno);
    }
    return file;
}

std::unique_ptr<VideoFile> VideoFile::Open(int descriptor, QString* reason) {
    std::unique_ptr<VideoFile> file(new VideoFile);
    // A duplicate, so that closing this object leaves the caller's descriptor open; the two share
    // one file position.
    file->fd_ = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (file->fd_ < 0) {
        if (reason) *reason = Reason(errno);
        return nullptr;
    }
    file->direct_ = true;
    return file;
}

// The folder closes last because unlinkat needs it. After a successful Commit only the folder is
// left to close.
VideoFile::~VideoFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.isEmpty()) ::unlinkat(dir_, temp_.constData(), 0);
    if (dir_ >= 0) ::close(dir_);
}

// Must directly follow the failed call, before anything else can change errno; later failures do
// not replace the first.
bool VideoFile::Fail() {
    if (error_ == 0) error_ = errno;
    return false;
}

// write may take only part of the data, so the loop goes on with the rest, and it repeats a call
// that a signal interrupted.
bool VideoFile::Write(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Fail();
        }
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

std::int64_t VideoFile::Seek(std::int64_t offset, int whence) {
    if (!seekable_) {
        errno = ESPIPE;
        return -1;
    }
    return ::lseek(fd_, offset, whence);
}

std::int64_t VideoFile::Size() {
    struct stat st {};
    if (!seekable_ || ::fstat(fd_, &st) != 0) return -1;
    return st.st_size;
}

bool VideoFile::Commit(QString* reason) {
    auto fail = [&](int error) {
        if (reason) *reason = Reason(error);
        return false;
    };
    if (error_ != 0) return fail(error_);
    if (direct_) {
        const int fd = fd_;
        // Forgotten before closing, so that the destructor cannot close a number that may since
        // belong to another file.
        fd_ = -1;
        return ::close(fd) == 0 || fail(errno);
    }
    // On the disk before it has the name, so that a crash leaves the old file or the new.
    if (::fsync(fd_) != 0) return fail(errno);
    // Set before the rename, so the destination never appears with another mode; fchmod ignores
    // the umask.
    if (mode_ >= 0 && ::fchmod(fd_, mode_t(mode_)) != 0) return fail(errno);
    // linkat cannot replace an existing name, so the nameless file first gets a hidden one, which
    // renameat can move over the old file in one step.
    if (temp_.isEmpty()) {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd_);
        for (int attempt = 0; attempt < 100 && temp_.isEmpty(); ++attempt) {
            const QByteArray hidden = HiddenName();
            if (::linkat(AT_FDCWD, self.constData(), dir_, hidden.constData(), AT_SYMLINK_FOLLOW) ==
                0)
                temp_ = hidden;
            else if (errno != EEXIST)
                return fail(errno);
        }
        if (temp_.isEmpty()) return fail(EEXIST);
    }
    // If this fails, temp_ stays set and the destructor removes the hidden file; the old one is
    // untouched.
    if (::renameat(dir_, temp_.constData(), dir_, name_.constData()) != 0) return fail(errno);
    temp_.clear();
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 || fail(errno);
}
