/*
 * Tests the helpers that write, stage, remove and make folders only inside a volume root. Each
 * test gets a fresh volume folder, a sibling folder that must stay untouched, and a capture of the
 * program's log lines. Asynchronous calls are awaited into plain results. Refusals are checked
 * through the first logged line. The last test installs a flush hook that makes flushing one
 * folder fail. It then checks that each of three ways of placing a file reports that failure in
 * its own format while the file still ends up in place.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <cerrno>
#include <functional>

#include "support/log_capture.h"
#include "support/pump.h"
#include "utils/device_flush.h"
#include "utils/system_error.h"
#include "utils/volume_file_set.h"
#include "utils/volume_writer.h"

namespace {

using quenmar::removeVolumeFile;
using quenmar::VolumeFileWriter;
using quenmar::volumeFolder;
using quenmar::volumeTarget;

// Awaits the asynchronous write so a test reads a plain bool: true only when the write reported
// success.
bool written(const QString& volumeRoot, const QString& relativePath, const QByteArray& bytes) {
    return testing_support::await(quenmar::writeVolumeFile(volumeRoot, relativePath, bytes));
}

// An unreadable path gives "<missing>" rather than an empty array, so a comparison with expected
// content fails visibly instead of matching "".
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Writes fixtures directly, bypassing the code under test; a failed ASSERT here only returns from
// this helper, not from the test.
void put(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Hidden and system entries are listed too, so a leftover temporary such as a dot-file shows up in
// every comparison.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// volume is the root handed to the code under test; outside is a second temporary folder whose
// contents must never change; logged gathers log lines for the refusal and silence checks.
class VolumeWriterTest : public ::testing::Test {
protected:
    QString onVolume(const QString& relative) const { return QDir(volume.path()).filePath(relative); }

    QTemporaryDir volume;
    QTemporaryDir outside;
    testing_support::LogCapture logged;
};

TEST_F(VolumeWriterTest, WritesWholeFilesAndMakesTheirFolders) {
    ASSERT_TRUE(written(volume.path(), QStringLiteral("update/new/QuadrelRig.upg"), "firmware"));
    EXPECT_EQ(contentOf(onVolume(QStringLiteral("update/new/QuadrelRig.upg"))), "firmware");
    // Writing again replaces the content, and the listing below shows that no temporary file is
    // left beside it.
    ASSERT_TRUE(written(volume.path(), QStringLiteral("update/new/QuadrelRig.upg"), "newer"));
    EXPECT_EQ(contentOf(onVolume(QStringLiteral("update/new/QuadrelRig.upg"))), "newer");
    EXPECT_EQ(entries(onVolume(QStringLiteral("update/new"))), QStringList{QStringLiteral("QuadrelRig.upg")});
    // A ".." that stays inside is only a detour.
    ASSERT_TRUE(written(volume.path(), QStringLiteral("update/../sync.json"), "{}"));
    EXPECT_EQ(contentOf(onVolume(QStringLiteral("sync.json"))), "{}");
    // A successful write logs nothing at all.
    EXPECT_TRUE(logged.lines.isEmpty()) << logged.lines.join('\n').toStdString();
}

TEST_F(VolumeWriterTest, NothingIsWrittenOrDeletedOutsideTheVolume) {
    put(QDir(outside.path()).filePath(QStringLiteral("victim")), "keep");
    // "update" becomes a link to the outside folder, and "link" a link to the outside file.
    ASSERT_TRUE(QFile::link(outside.path(), onVolume(QStringLiteral("update"))));
    ASSERT_TRUE(QFile::link(QDir(outside.path()).filePath(QStringLiteral("victim")), onVolume(QStringLiteral("link"))));
    ASSERT_TRUE(QDir(volume.path()).mkdir(QStringLiteral("folder")));
    // Both temporary folders are made in the system temp folder by default, so "../<outside
    // name>/victim" reaches the outside file from the volume.
    const QString escape = QStringLiteral("../") + QFileInfo(outside.path()).fileName() + QStringLiteral("/victim");

    const QStringList refused = {QStringLiteral("update/victim"),    // folder linked out of the volume
                                 QStringLiteral("update/new/file"),  // a folder would be made outside
                                 escape,                             // ".." leaves it
                                 QDir(outside.path()).filePath(QStringLiteral("victim")),
                                 QStringLiteral("link"),     // the target is a link
                                 QStringLiteral("folder")};  // the target is no file
    for (const QString& relative : refused) {
        // Cleared per case so that the first line checked belongs to this path's refusal.
        logged.lines.clear();
        // Each path must be refused by all three entry points: resolving a target, writing and
        // removing.
        EXPECT_FALSE(volumeTarget(volume.path(), relative)) << relative.toStdString();
        EXPECT_FALSE(written(volume.path(), relative, "overwritten")) << relative.toStdString();
        EXPECT_FALSE(removeVolumeFile(volume.path(), relative)) << relative.toStdString();
        ASSERT_FALSE(logged.lines.isEmpty());
        EXPECT_TRUE(logged.lines.first().startsWith(QStringLiteral("🔄 Refused ")))
            << logged.lines.first().toStdString();
    }
    // Afterwards the victim keeps its bytes, the outside folder gains no entry, and neither the
    // link nor the folder was removed or replaced.
    EXPECT_EQ(contentOf(QDir(outside.path()).filePath(QStringLiteral("victim"))), "keep");
    EXPECT_EQ(entries(outside.path()), QStringList{QStringLiteral("victim")});
    EXPECT_TRUE(QFileInfo(onVolume(QStringLiteral("link"))).isSymLink());
    EXPECT_TRUE(QFileInfo(onVolume(QStringLiteral("folder"))).isDir());
}

TEST_F(VolumeWriterTest, UncommittedWriteLeavesTheOldFileAndNoTemporary) {
    put(onVolume(QStringLiteral("UpdateTavri.exe")), "old");
    {
        // The writer lives until the end of the block and is destroyed without a commit.
        const auto writer = VolumeFileWriter::open(volume.path(), QStringLiteral("UpdateTavri.exe"));
        ASSERT_TRUE(writer);
        ASSERT_TRUE(writer->write("half of the new"));
        // While writing, the volume holds exactly the old file plus one temporary file.
        const QStringList during = entries(volume.path());
        ASSERT_EQ(during.size(), 2);
        // The negative lookahead keeps every name except the target's, which leaves the temporary.
        const QStringList temporary = during.filter(QRegularExpression(QStringLiteral("^(?!UpdateTavri\\.exe$)")));
        ASSERT_EQ(temporary.size(), 1);
        EXPECT_FALSE(temporary[0].endsWith(QStringLiteral(".exe"))) << temporary[0].toStdString();
    }
    // Dropping an uncommitted writer keeps the old content and deletes the temporary.
    EXPECT_EQ(contentOf(onVolume(QStringLiteral("UpdateTavri.exe"))), "old");
    EXPECT_EQ(entries(volume.path()), QStringList{QStringLiteral("UpdateTavri.exe")});
}

TEST_F(VolumeWriterTest, RemovesFilesInsideTheVolume) {
    put(onVolume(QStringLiteral("NOTAM.txt")), "old");
    EXPECT_TRUE(removeVolumeFile(volume.path(), QStringLiteral("NOTAM.txt")));
    EXPECT_FALSE(QFile::exists(onVolume(QStringLiteral("NOTAM.txt"))));
    // Removing a file that is already gone counts as success, and so does removing under a missing
    // folder, which must not create that folder.
    EXPECT_TRUE(removeVolumeFile(volume.path(), QStringLiteral("NOTAM.txt")));
    EXPECT_TRUE(removeVolumeFile(volume.path(), QStringLiteral("no-folder/NOTAM.txt")));
    EXPECT_FALSE(QFile::exists(onVolume(QStringLiteral("no-folder"))));
}

TEST_F(VolumeWriterTest, FoldersAreMadeInsideTheVolumeAndHoldTheirWriters) {
    // The nested folder is made and returned in canonical form.
    const auto folder = volumeFolder(volume.path(), QStringLiteral("Airfields and Airspace/Kivara Cloud"));
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, QFileInfo(onVolume(QStringLiteral("Airfields and Airspace/Kivara Cloud"))).canonicalFilePath());
    EXPECT_TRUE(QFileInfo(*folder).isDir());
    // A writer rooted there cannot climb back into the rest of the volume.
    EXPECT_FALSE(written(*folder, QStringLiteral("../airports.hash"), "x"));
    EXPECT_FALSE(QFile::exists(onVolume(QStringLiteral("Airfields and Airspace/airports.hash"))));

    ASSERT_TRUE(QFile::link(outside.path(), onVolume(QStringLiteral("airspaces"))));
    // A linked folder, a path beneath it and ".." are all refused, and nothing is made outside.
    EXPECT_FALSE(volumeFolder(volume.path(), QStringLiteral("airspaces")));
    EXPECT_FALSE(volumeFolder(volume.path(), QStringLiteral("airspaces/new")));
    EXPECT_FALSE(volumeFolder(volume.path(), QStringLiteral("..")));
    EXPECT_EQ(entries(outside.path()), QStringList());
}

// A rename is on the device only once its folder is: whichever way a file is put in
// place, a failed flush of the folder fails it and says so, with the file in place.
TEST_F(VolumeWriterTest, AFailedFolderFlushIsReported) {
    // Canonical, because the hook below compares path strings exactly.
    const QString folder = QDir(volume.path()).canonicalPath() + QStringLiteral("/maps");
    const QString target = folder + QStringLiteral("/alps.map");
    const QString failure = QStringLiteral("Cannot flush the folder %1").arg(folder);
    const QString eio = quenmar::systemErrorText(EIO);
    // Each entry places the same file in a different way and returns the text its failure
    // produced. said is the expected text; the three formats differ.
    const struct {
        const char* name;
        std::function<QString()> place;  // what the failure said
        QString said;
    } ways[] = {
        {"a writer's commit",
         [&] {
             EXPECT_FALSE(written(volume.path(), QStringLiteral("maps/alps.map"), "map"));
             // value(0) gives an empty string when nothing was logged, so the comparison fails
             // instead of indexing past the end.
             return logged.lines.value(0);
         },
         QStringLiteral("🔄 %1: %2").arg(failure, eio)},
        {"a staged file taking its name",
         [&] {
             // Staged in the same folder as the target.
             const QString staged = folder + QStringLiteral("/.alps.map.part~");
             put(staged, "map");
             EXPECT_FALSE(testing_support::await(quenmar::placeStagedFile(volume.path(), staged, target)));
             return logged.lines.value(0);
         },
         QStringLiteral("🔄 %1 (%2)").arg(failure, eio)},
        {"a set",
         [&] {
             quenmar::VolumeFileSet set;
             auto writer = VolumeFileWriter::open(volume.path(), QStringLiteral("maps/alps.map"));
             // The writer must open, take the bytes and be accepted by the set, which takes
             // ownership of it.
             EXPECT_TRUE(writer && writer->write("map") && set.add(std::move(writer)));
             EXPECT_FALSE(testing_support::await(set.commit(volume.path())));
             // A set reports through its own error string rather than through the log.
             return set.errorString();
         },
         QStringLiteral("%1: %2").arg(failure, eio)},
    };
    ASSERT_TRUE(QDir(volume.path()).mkdir(QStringLiteral("maps")));
    // Flushing only this folder fails with EIO; every other path gets 0.
    quenmar::setFlushHook([folder](const QString& path) { return path == folder ? EIO : 0; });
    // Clears the hook even when an assertion ends the test early, so later tests flush normally.
    const auto unhook = qScopeGuard([] { quenmar::setFlushHook({}); });
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        // Each way starts without the file placed by the previous one.
        QFile::remove(target);
        logged.lines.clear();
        EXPECT_EQ(way.place(), way.said);
        // Despite the reported failure, the file is in place with its bytes and nothing staged or
        // temporary is left.
        EXPECT_EQ(contentOf(target), "map");
        EXPECT_EQ(entries(folder), QStringList{QStringLiteral("alps.map")});
    }
}

}  // namespace
