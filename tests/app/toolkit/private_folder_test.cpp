/*
 * Tests PrivateFolder::find, which takes a runtime folder, a temporary folder and a longest
 * allowed length and returns either a path or a problem text. A table of cases, each run on a
 * freshly emptied directory under /tmp, expects the runtime folder when it has mode 0700, is no
 * link and fits the length. Otherwise the per-user folder under the temporary folder is expected,
 * made with mode 0700, or a problem when that folder is open to others, is a file, or belongs to
 * another user.
 */
#include "toolkit/private_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

namespace {

using toolkit::PrivateFolder;

// Longest runtime path find accepts here; longName is a name of this many characters inside dir,
// so its full path is always longer.
constexpr qsizetype kLongest = 67;

bool makeFolder(const QString& path, mode_t mode) {
    return QDir().mkpath(path) && ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

mode_t modeOf(const QString& path) {
    struct stat info {};
    // lstat reports a link itself rather than its target, the mask keeps the permission and
    // special bits only, and a failed call gives 0, which no expected mode equals.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Where the socket and the lock of a running program may go: never where another user
// could have put one in their place.
TEST(PrivateFolder, TheRuntimeFolderWhenItIsPrivateElseOneOfItsOwnUnderTheTemporaryFolder) {
    // Short, whatever the machine's temporary folder: one case is a path too long.
    QTemporaryDir dir(QStringLiteral("/tmp/pf-XXXXXX"));
    const QString runtime = dir.filePath(QStringLiteral("runtime"));
    const QString temporary = dir.filePath(QStringLiteral("tmp"));
    const QString own = QDir(temporary).filePath(QStringLiteral("quenmar-updater-%1").arg(::geteuid()));
    const QString longName = dir.filePath(QString(kLongest, QLatin1Char('r')));
    const struct {
        const char* name;
        std::function<bool()> prepare;
        QString runtime;
        QString found;
        QString problem;
    } cases[] = {
        {"private runtime folder", [&] { return makeFolder(runtime, 0700); }, runtime, runtime, {}},
        {"none named", [] { return true; }, {}, own, {}},
        {"runtime open to others", [&] { return makeFolder(runtime, 0755); }, runtime, own, {}},
        {"runtime too long", [&] { return makeFolder(longName, 0700); }, longName, own, {}},
        {"runtime is a link",
         [&] { return makeFolder(runtime + "-real", 0700) && QFile::link(runtime + "-real", runtime); },
         runtime,
         own,
         {}},
        {"own one open to others",
         [&] { return makeFolder(own, 0777); },
         {},
         {},
         QStringLiteral("XDG_RUNTIME_DIR is not set; %1 is open to other users").arg(own)},
        {"a file in its place",
         [&] { return QDir().mkpath(temporary) && QFile(own).open(QIODevice::WriteOnly); },
         {},
         {},
         QStringLiteral("XDG_RUNTIME_DIR is not set; %1 is no folder").arg(own)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty dir, so nothing an earlier case made can satisfy a later
        // one.
        ASSERT_TRUE(QDir(dir.path()).removeRecursively() && QDir().mkpath(dir.path()));
        ASSERT_TRUE(QDir().mkpath(temporary));
        ASSERT_TRUE(c.prepare());
        const PrivateFolder found = PrivateFolder::find(c.runtime, temporary, kLongest);
        EXPECT_EQ(found.path, c.found);
        EXPECT_EQ(found.problem, c.problem);
        // When the per-user folder is the answer, find must have made or left it with mode 0700.
        if (found.path == own) {
            EXPECT_EQ(modeOf(own), 0700u);
        }
    }
}

TEST(PrivateFolder, OneAnotherUserMadeIsNeverUsed) {
    QTemporaryDir dir;
    const QString own = dir.filePath(QStringLiteral("quenmar-updater-%1").arg(::geteuid()));
    ASSERT_TRUE(makeFolder(own, 0700));
    if (::chown(QFile::encodeName(own).constData(), 65534, 65534) != 0)
        GTEST_SKIP() << "only root can give a folder to another user here";
    const PrivateFolder found = PrivateFolder::find({}, dir.path(), kLongest);
    EXPECT_EQ(found.path, QString());
    EXPECT_EQ(found.problem, QStringLiteral("XDG_RUNTIME_DIR is not set; %1 belongs to another user").arg(own));
}

}  // namespace
