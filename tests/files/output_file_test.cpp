#include "output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <functional>
#include <thread>

#include "full_disk.h"

namespace {

QString SystemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray ReadAll(const QByteArray& name) {
    QByteArray bytes;
    const int fd = ::open(name.constData(), O_RDONLY);
    if (fd < 0) return "(cannot be opened)";
    char chunk[4096];
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) bytes.append(chunk, n);
    ::close(fd);
    return bytes;
}

bool Put(const QByteArray& name, const QByteArray& bytes) {
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    const bool ok = ::write(fd, bytes.constData(), bytes.size()) == bytes.size();
    return ::close(fd) == 0 && ok;
}

struct stat LinkStat(const QByteArray& name) {
    struct stat st {};
    ::lstat(name.constData(), &st);
    return st;
}

// Names in a folder besides the expected ones: a temporary file left behind.
QStringList Leftovers(const QString& folder, QStringList expected) {
    QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                              QDir::NoDotAndDotDot);
    for (const QString& name : expected) left.removeAll(name);
    return left;
}

// Runs body with the effective user nobody, as an ordinary user meets a read-only folder
// (root writes anywhere).
template <typename Body>
auto AsNobody(Body body) {
    const bool root = geteuid() == 0;
    if (root && ::seteuid(65534) != 0) ADD_FAILURE() << "cannot become nobody";
    auto result = body();
    if (root && ::seteuid(0) != 0) ADD_FAILURE() << "cannot become root again";
    return result;
}

class OutputKinds : public testing::Test {
protected:
    void SetUp() override { ::chmod(dir.path().toLocal8Bit().constData(), 0755); }
    QTemporaryDir dir;
    QByteArray Name(const QByteArray& leaf) const {
        return QFile::encodeName(dir.path()) + "/" + leaf;
    }
};

// Every kind of name an output can meet: what the write does, what it says when it
// fails, and what is at the name afterwards. Nothing that is not a regular file is ever
// replaced, and no temporary file is left behind.
TEST_F(OutputKinds, EveryKindOfNameIsWrittenAsItsKindNeeds) {
    const QByteArray written = "new contents\n";
    struct Case {
        const char* what;
        std::function<QByteArray()> make;  // the name to write to
        bool ok;
        QString reason;
        std::function<void(const QByteArray& name)> check;
    };
    const QString tooLong = SystemText(ENAMETOOLONG);
    // The temporary file beside a name of the longest length must still fit.
    const auto replacedLongName = [&](int length, char fill) {
        return Case{"a long name is replaced",
                    [=, this] {
                        const QByteArray name = Name(QByteArray(length, fill));
                        Put(name, "old");
                        return name;
                    },
                    true,
                    {},
                    [&](const QByteArray& name) { EXPECT_EQ(ReadAll(name), written); }};
    };
    const Case cases[] = {
        {"a regular file is replaced by a new one, with its permissions",
         [&] {
             Put(Name("old.txt"), "old contents, longer than the new ones");
             ::chmod(Name("old.txt").constData(), 0640);
             return Name("old.txt");
         },
         true,
         {},
         [&](const QByteArray& name) {
             EXPECT_EQ(ReadAll(name), written);
             EXPECT_EQ(LinkStat(name).st_mode & 07777, 0640u);
         }},
        {"a missing file is created",
         [&] { return Name("fresh.txt"); },
         true,
         {},
         [&](const QByteArray& name) { EXPECT_EQ(ReadAll(name), written); }},
        {"a missing folder says so", [&] { return Name("no/such/folder/x.txt"); }, false,
         SystemText(ENOENT), nullptr},
        {"a folder at the name is left alone",
         [&] {
             QDir(dir.path()).mkdir("folder");
             return Name("folder");
         },
         false, SystemText(EISDIR),
         [&](const QByteArray& name) { EXPECT_TRUE(S_ISDIR(LinkStat(name).st_mode)); }},
        replacedLongName(250, 'n'),
        replacedLongName(255, 'm'),
        {"a name of 256 bytes is too long", [&] { return Name(QByteArray(256, 'l')); }, false,
         tooLong, nullptr},
        {"a name that is not UTF-8 is written under its own bytes",
         [&] { return Name("caf\xe9-\xff.txt"); },
         true,
         {},
         [&](const QByteArray& name) { EXPECT_EQ(ReadAll(name), written); }},
        {"a symbolic link stays a link, and its target is replaced",
         [&] {
             QDir(dir.path()).mkdir("real");
             Put(Name("real/target.txt"), "old target");
             ::symlink("real/target.txt", Name("link.txt").constData());
             return Name("link.txt");
         },
         true,
         {},
         [&](const QByteArray& name) {
             EXPECT_TRUE(S_ISLNK(LinkStat(name).st_mode));
             EXPECT_EQ(ReadAll(Name("real/target.txt")), written);
             EXPECT_EQ(Leftovers(dir.filePath("real"), {"target.txt"}), QStringList());
         }},
        {"a link to a missing file creates the file",
         [&] {
             ::symlink("made-by-link.txt", Name("dangling.txt").constData());
             return Name("dangling.txt");
         },
         true,
         {},
         [&](const QByteArray& name) {
             EXPECT_TRUE(S_ISLNK(LinkStat(name).st_mode));
             EXPECT_EQ(ReadAll(Name("made-by-link.txt")), written);
         }},
        {"a device node is written into, never replaced",
         [&] { return QByteArray("/dev/null"); },
         true,
         {},
         [&](const QByteArray& name) { EXPECT_TRUE(S_ISCHR(LinkStat(name).st_mode)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray name = c.make();
        QString reason;
        EXPECT_EQ(WriteOutput(name, written, &reason), c.ok) << reason.toStdString();
        if (!c.ok) {
            EXPECT_EQ(reason.toStdString(), c.reason.toStdString());
        }
        if (c.check) c.check(name);
    }
    EXPECT_EQ(Leftovers(dir.path(), {"old.txt", "fresh.txt", "folder", QString(250, 'n'),
                                     QString(255, 'm'), "real", "link.txt", "dangling.txt",
                                     "made-by-link.txt", QFile::decodeName("caf\xe9-\xff.txt")}),
              QStringList());
    // Qt removes a folder by names it has decoded, which for this one are not its bytes.
    ::unlink(Name("caf\xe9-\xff.txt").constData());
}

// An existing file is replaced by a new one (another inode), never rewritten in place:
// a reader that holds the old one open keeps reading it whole.
TEST_F(OutputKinds, ReplacingLeavesTheOldFileWholeToItsReaders) {
    const QByteArray name = Name("pic.bmp");
    ASSERT_TRUE(Put(name, "old"));
    const ino_t before = LinkStat(name).st_ino;
    ASSERT_TRUE(WriteOutput(name, "new", nullptr));
    EXPECT_NE(LinkStat(name).st_ino, before);
    EXPECT_EQ(ReadAll(name), "new");
}

TEST_F(OutputKinds, AReadOnlyFolderOrFileIsRefusedWithTheSystemsReason) {
    QDir(dir.path()).mkdir("locked");
    const QByteArray folder = Name("locked");
    ASSERT_TRUE(Put(folder + "/kept.txt", "old"));
    ::chmod(folder.constData(), 0555);
    QString reason;
    EXPECT_FALSE(AsNobody([&] { return WriteOutput(folder + "/kept.txt", "new", &reason); }));
    EXPECT_EQ(reason, SystemText(EACCES));
    EXPECT_FALSE(AsNobody([&] { return WriteOutput(folder + "/new.txt", "new", &reason); }));
    EXPECT_EQ(reason, SystemText(EACCES));
    ::chmod(folder.constData(), 0777);
    // A file its owner made read-only is not replaced behind its back either.
    ::chmod((folder + "/kept.txt").constData(), 0444);
    EXPECT_FALSE(AsNobody([&] { return WriteOutput(folder + "/kept.txt", "new", &reason); }));
    EXPECT_EQ(reason, SystemText(EACCES));
    EXPECT_EQ(ReadAll(folder + "/kept.txt"), "old");
    EXPECT_EQ(Leftovers(dir.filePath("locked"), {"kept.txt"}), QStringList());
}

// In a sticky folder that everyone writes (/tmp), a link planted by another user is not
// followed; one's own links, and links in folders that are not shared, are.
TEST_F(OutputKinds, LinksOfOtherUsersInSharedFoldersAreNotFollowed) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user";
    QDir(dir.path()).mkdir("shared");
    QDir(dir.path()).mkdir("private");
    ::chmod(Name("shared").constData(), 01777);
    ASSERT_TRUE(Put(Name("victim.txt"), "precious"));
    const struct {
        const char* link;
        uid_t owner;
        bool followed;
    } cases[] = {
        {"shared/planted.txt", 65534, false},
        {"shared/mine.txt", 0, true},
        {"private/theirs.txt", 65534, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        ASSERT_TRUE(Put(Name("victim.txt"), "precious"));
        ASSERT_EQ(::symlink(Name("victim.txt").constData(), Name(c.link).constData()), 0);
        ASSERT_EQ(::lchown(Name(c.link).constData(), c.owner, c.owner), 0);
        QString reason;
        EXPECT_EQ(WriteOutput(Name(c.link), "overwritten", &reason), c.followed)
            << reason.toStdString();
        EXPECT_EQ(ReadAll(Name("victim.txt")), c.followed ? "overwritten" : "precious");
        EXPECT_TRUE(S_ISLNK(LinkStat(Name(c.link)).st_mode));
        if (!c.followed) {
            EXPECT_TRUE(reason.contains(dir.filePath(c.link))) << reason.toStdString();
            EXPECT_TRUE(reason.contains("not followed")) << reason.toStdString();
        }
    }
}

TEST_F(OutputKinds, AFifoIsWrittenIntoForItsReader) {
    const QByteArray name = Name("pipe");
    ASSERT_EQ(::mkfifo(name.constData(), 0600), 0);
    QByteArray received;
    std::thread reader([&] { received = ReadAll(name); });
    const QByteArray big(3 << 20, 'x');  // more than the buffer and the pipe hold at once
    QString reason;
    EXPECT_TRUE(WriteOutput(name, big, &reason)) << reason.toStdString();
    reader.join();
    EXPECT_EQ(received.size(), big.size());
    EXPECT_TRUE(S_ISFIFO(LinkStat(name).st_mode));
}

// A link to what only the kernel can follow (as /dev/stdout is, to an open pipe) is
// written through, as a shell's redirection would.
TEST_F(OutputKinds, ALinkToAnOpenPipeIsWrittenThrough) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const QByteArray link = Name("stdout-like");
    ASSERT_EQ(::symlink(QByteArray("/proc/self/fd/" + QByteArray::number(ends[1])).constData(),
                        link.constData()),
              0);
    QString reason;
    EXPECT_TRUE(WriteOutput(link, "through the pipe", &reason)) << reason.toStdString();
    ::close(ends[1]);
    char got[64] = {};
    EXPECT_EQ(::read(ends[0], got, sizeof got), 16);
    EXPECT_STREQ(got, "through the pipe");
    ::close(ends[0]);
    EXPECT_TRUE(S_ISLNK(LinkStat(link).st_mode));
}

// "-" is standard output: a child process writes there into a pipe.
TEST_F(OutputKinds, DashIsStandardOutput) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(ends[1], STDOUT_FILENO);
        ::close(ends[0]);
        ::close(ends[1]);
        _exit(WriteOutput("-", QByteArray(100000, 'p'), nullptr) ? 0 : 1);
    }
    ::close(ends[1]);
    QByteArray got;
    char chunk[4096];
    for (ssize_t n; (n = ::read(ends[0], chunk, sizeof chunk)) > 0;) got.append(chunk, n);
    ::close(ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(got, QByteArray(100000, 'p'));
}

// A disk that fills up: the system's reason, the old file whole, no temporary file left.
TEST_F(OutputKinds, AFullDiskLeavesTheOldFileWhole) {
    const QByteArray name = Name("kept.bin");
    ASSERT_TRUE(Put(name, "old"));
    QString reason;
    {
        FullDisk full(100000);
        EXPECT_FALSE(WriteOutput(name, QByteArray(4 << 20, 'z'), &reason));
    }
    EXPECT_EQ(reason, SystemText(EFBIG));
    EXPECT_EQ(ReadAll(name), "old");
    EXPECT_EQ(Leftovers(dir.path(), {"kept.bin"}), QStringList());
}

// An encoder that gives up: nothing is put in place, and its own reason is given.
TEST_F(OutputKinds, AFillThatFailsWritesNothing) {
    const QByteArray name = Name("half.bin");
    ASSERT_TRUE(Put(name, "old"));
    QString reason;
    EXPECT_FALSE(WriteOutput(
        name,
        [](OutputFile& out, QString* why) {
            out.Write(QByteArray(5000, 'h'));
            *why = "the encoder stopped";
            return false;
        },
        &reason));
    EXPECT_EQ(reason, "the encoder stopped");
    EXPECT_EQ(ReadAll(name), "old");
    EXPECT_EQ(Leftovers(dir.path(), {"half.bin"}), QStringList());
}

}  // namespace
