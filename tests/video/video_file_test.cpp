// The destination of a video: whole or absent, links kept, FIFOs and devices written into.

#include "video_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <thread>

namespace {

// Hidden and system entries are included, so a leftover temporary file with a leading dot, or a
// FIFO, would show up in the list.
QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot |
                                  QDir::System);
}

// The marker text keeps a missing file apart from an empty one in a comparison.
QByteArray Contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

void Put(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The length comes from strlen, so the closing zero byte is not written.
bool WriteText(VideoFile& file, const char* text) {
    return file.Write(reinterpret_cast<const std::uint8_t*>(text), std::strlen(text));
}

TEST(VideoFile, AppearsOnlyAtCommitAndKeepsTheReplacedFilesMode) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a.mp4");
    Put(path, "old");
    // A mode of 0640 differs from the 0644 that a new file gets under the common umask of 022, so
    // keeping it cannot easily happen by chance.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    QString reason;
    auto file = VideoFile::Open(QFile::encodeName(path), &reason);
    ASSERT_NE(file, nullptr) << reason.toStdString();
    EXPECT_TRUE(file->Seekable());
    ASSERT_TRUE(WriteText(*file, "new, "));
    EXPECT_EQ(file->Seek(0, SEEK_SET), 0);
    // After the seek to the start, three bytes overwrite the first three of "new, ". The result is
    // "NEW, ", and the size stays 5 because nothing was added at the end.
    ASSERT_TRUE(WriteText(*file, "NEW"));
    EXPECT_EQ(file->Size(), 5);
    // Before Commit the folder looks untouched: the old bytes are still under the name, and no
    // second entry is visible, not even a hidden one.
    EXPECT_EQ(Contents(path), "old");
    EXPECT_EQ(Entries(dir.path()), QStringList{"a.mp4"});
    ASSERT_TRUE(file->Commit(&reason)) << reason.toStdString();
    EXPECT_EQ(Contents(path), "NEW, ");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask removes the file type and keeps the permission bits with set-user-ID, set-group-ID
    // and sticky.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Entries(dir.path()), QStringList{"a.mp4"});
}

TEST(VideoFile, AbandonedLeavesNothingBehind) {
    QTemporaryDir dir;
    QString reason;
    {
        auto file = VideoFile::Open(QFile::encodeName(dir.filePath("a.gif")), &reason);
        ASSERT_NE(file, nullptr) << reason.toStdString();
        ASSERT_TRUE(WriteText(*file, "partial"));
    }
    // The inner block has destroyed the file without a Commit, and that alone must discard what
    // was written.
    EXPECT_EQ(Entries(dir.path()), QStringList{});
}

TEST(VideoFile, RefusesWithTheSystemsReason) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    Put(dir.filePath("plain"), "x");
    // Each path fails for a different cause: a parent that is absent, a folder as the destination
    // with and without the slash, a plain file used as a folder, and a name of 304 bytes where
    // common file systems stop at 255.
    const struct {
        QString path;
        const char* reason;
    } cases[] = {
        {dir.filePath("missing/a.mp4"), "No such file or directory"},
        {dir.filePath("folder"), "Is a directory"},
        {dir.filePath("folder/"), "Is a directory"},
        {dir.filePath("plain/a.mp4"), "Not a directory"},
        {dir.filePath(QString(300, 'n') + ".mp4"), "File name too long"},
    };
    for (const auto& c : cases) {
        QString reason;
        EXPECT_EQ(VideoFile::Open(QFile::encodeName(c.path), &reason), nullptr);
        EXPECT_EQ(reason, c.reason) << c.path.toStdString();
    }
    EXPECT_EQ(Entries(dir.path()), (QStringList{"folder", "plain"}));
}

TEST(VideoFile, TakesAnyNameItsFileSystemTakes) {
    // The file is written under a name of its own until Commit; a name at the file
    // system's limit must not make that one too long.
    QTemporaryDir dir;
    // 251 letters and the four of ".gif" make 255 bytes, the longest name that the usual Linux
    // file systems take.
    const QString path = dir.filePath(QString(251, 'n') + ".gif");
    QString reason;
    auto file = VideoFile::Open(QFile::encodeName(path), &reason);
    ASSERT_NE(file, nullptr) << reason.toStdString();
    ASSERT_TRUE(WriteText(*file, "gif"));
    ASSERT_TRUE(file->Commit(&reason)) << reason.toStdString();
    EXPECT_EQ(Contents(path), "gif");
}

TEST(VideoFile, ReplacesTheTargetOfASymbolicLinkAndKeepsTheLink) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("real"));
    Put(dir.filePath("real/target.webm"), "old");
    const QString link = dir.filePath("link.webm");
    // A relative link target is resolved from the folder that holds the link, so it works whatever
    // the working directory is.
    ASSERT_EQ(::symlink("real/target.webm", QFile::encodeName(link).constData()), 0);
    QString reason;
    auto file = VideoFile::Open(QFile::encodeName(link), &reason);
    ASSERT_NE(file, nullptr) << reason.toStdString();
    ASSERT_TRUE(WriteText(*file, "new"));
    ASSERT_TRUE(file->Commit(&reason)) << reason.toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(Contents(dir.filePath("real/target.webm")), "new");
    // The target's folder must hold nothing else either, since that is where a file replacing the
    // target could leave traces.
    EXPECT_EQ(Entries(dir.filePath("real")), QStringList{"target.webm"});
}

TEST(VideoFile, WritesIntoAFifoWithoutReplacingIt) {
    QTemporaryDir dir;
    const QByteArray fifo = QFile::encodeName(dir.filePath("pipe.mp4"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    QByteArray received;
    // Opening a FIFO for reading or for writing waits for the other side, so the reader needs a
    // thread of its own. Its readAll ends once the writing side is closed.
    std::thread reader([&] {
        QFile in(QFile::decodeName(fifo));
        if (in.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) received = in.readAll();
    });
    QString reason;
    auto file = VideoFile::Open(fifo, &reason);
    bool done = false;
    // A plain if stands here instead of an ASSERT: returning early would destroy a thread that has
    // not been joined, which ends the whole process.
    if (file) {
        EXPECT_FALSE(file->Seekable());
        EXPECT_EQ(file->Seek(0, SEEK_SET), -1);
        EXPECT_TRUE(WriteText(*file, "through"));
        // A failed seek does not fail the writes: a muxer may try one and go on.
        done = file->Commit(&reason);
    }
    // The writer has to go before the join, because the reader waits for the end of the data, and
    // that comes only when no writer holds the FIFO open.
    file.reset();
    reader.join();
    EXPECT_TRUE(done) << reason.toStdString();
    EXPECT_EQ(received, "through");
    struct stat st {};
    // lstat looks at the name itself, so a regular file put in the FIFO's place would be noticed.
    ASSERT_EQ(::lstat(fifo.constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

}  // namespace
