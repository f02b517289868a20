#pragma once
// The destination of a video: a file that appears whole at Commit or not at all.
//
// A regular file (or a name not taken yet) is written as a nameless file in the same
// folder (O_TMPFILE), which the system removes when it is closed or when the process
// ends, however it ends. Commit links it under a short hidden name and renames that onto
// the name, so that the old file stays until the new one replaces it whole. Where the
// file system holds no nameless files, the short hidden name is made at once and removed
// when the file is abandoned. The new file keeps the mode of the one it replaces.
//
// A symbolic link is followed, so that it keeps being a link and its target is replaced;
// a link owned by another user, in a folder that others can write, is refused instead.
// An existing FIFO or device is written into directly: it is never replaced, and it
// cannot seek.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

class VideoFile {
public:
    // nullptr with *reason set when the destination cannot be written.
    static std::unique_ptr<VideoFile> Open(const QByteArray& path, QString* reason);
    // Writes into an open descriptor (standard output, say) from where it stands, as
    // into a FIFO; the descriptor itself stays open.
    static std::unique_ptr<VideoFile> Open(int descriptor, QString* reason);
    ~VideoFile();  // without Commit: the new file goes away
    VideoFile(const VideoFile&) = delete;
    VideoFile& operator=(const VideoFile&) = delete;

    // All of it, or false with the system's reason kept in Error().
    bool Write(const std::uint8_t* data, std::size_t size);
    // lseek's offsets; -1 with errno set when it fails, which leaves the file usable.
    std::int64_t Seek(std::int64_t offset, int whence);
    std::int64_t Size();
    bool Seekable() const { return seekable_; }

    // Puts the file under its name.
    bool Commit(QString* reason);

    // The errno of the first failed write; 0 when none failed.
    int Error() const { return error_; }
    // The system's text for an errno.
    static QString Reason(int error);

private:
    VideoFile() = default;
    bool Fail();

    int dir_ = -1;         // the destination's folder
    int fd_ = -1;          // the file written
    QByteArray name_;      // the destination's name in its folder
    QByteArray temp_;      // the hidden name, while one exists
    bool direct_ = false;  // a FIFO or device, written into
    bool seekable_ = false;
    int mode_ = -1;  // of the file replaced
    int error_ = 0;
};
