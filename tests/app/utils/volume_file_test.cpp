/*
 * Tests readVolumeFile, which returns a status (read, missing or unreadable) and the bytes, with a
 * 4096-byte cap. Regular files up to the cap are read whole, and absent paths report missing. A
 * file over the cap, a FIFO, a symlink, a large sparse file or a folder reports unreadable with no
 * bytes. readDeviceTextFile throws Refusal on the same paths.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "toolkit/refusal.h"
#include "utils/device_file.h"
#include "utils/volume_file.h"

namespace {

using quenmar::readVolumeFile;
using Status = quenmar::VolumeFileContent::Status;

// Two temporary folders: volume holds the files under test, and outside is a target that only a
// link from the volume can reach.
class VolumeFileTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return volume.filePath(name); }
    // ASSERT in a void helper returns only from the helper, so the caller carries on.
    void write(const QString& name, const QByteArray& bytes) const {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir volume;
    QTemporaryDir outside;
};

TEST_F(VolumeFileTest, RegularFilesUpToTheCapAreRead) {
    write(QStringLiteral("info.txt"), "Application v2.31\n");
    // A file of exactly 4096 bytes is read, so the cap is inclusive.
    write(QStringLiteral("full"), QByteArray(4096, 'x'));
    write(QStringLiteral("empty"), {});

    const auto small = readVolumeFile(path(QStringLiteral("info.txt")), 4096);
    EXPECT_EQ(small.status, Status::read);
    EXPECT_EQ(small.bytes, "Application v2.31\n");
    const auto full = readVolumeFile(path(QStringLiteral("full")), 4096);
    EXPECT_EQ(full.status, Status::read);
    EXPECT_EQ(full.bytes.size(), 4096);
    // An empty file is read, not missing.
    EXPECT_EQ(readVolumeFile(path(QStringLiteral("empty")), 4096).status, Status::read);
    EXPECT_EQ(readVolumeFile(path(QStringLiteral("nothing")), 4096).status, Status::missing);
    // A missing parent folder still gives missing, not unreadable.
    EXPECT_EQ(readVolumeFile(path(QStringLiteral("no-folder/nothing")), 4096).status, Status::missing);
}

// Each of these would hang, flood the memory or leak a file from elsewhere if it
// were read like an ordinary file.
TEST_F(VolumeFileTest, HostileFilesAreUnreadableAtOnce) {
    // One byte over the cap is enough to refuse the file.
    write(QStringLiteral("one-over"), QByteArray(4097, 'x'));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(QStringLiteral("fifo"))).constData(), 0600), 0);
    QFile secret(outside.filePath(QStringLiteral("secret")));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("not the device's");
    secret.close();
    // The link points at a small regular file, yet it must still be unreadable, so the link itself
    // is refused and never followed.
    ASSERT_TRUE(QFile::link(secret.fileName(), path(QStringLiteral("link"))));
    QFile sparse(path(QStringLiteral("sparse")));
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
    // resize sets the size to 2 GiB (2 << 30 bytes) without writing data. Reading the file could
    // try to load that much, so it must be turned away first.
    ASSERT_TRUE(sparse.resize(qint64(2) << 30));
    sparse.close();
    ASSERT_TRUE(QDir(volume.path()).mkdir(QStringLiteral("folder")));

    for (const char* name : {"one-over", "fifo", "link", "sparse", "folder"}) {
        const auto content = readVolumeFile(path(QString::fromLatin1(name)), 4096);
        // Streaming the name labels which path failed, since all five share one loop.
        EXPECT_EQ(content.status, Status::unreadable) << name;
        EXPECT_TRUE(content.bytes.isEmpty()) << name;
        // A device's text file turned away is a refusal, for its updater to log.
        EXPECT_THROW(quenmar::readDeviceTextFile(path(QString::fromLatin1(name)), 4096), toolkit::Refusal) << name;
    }
}

}  // namespace
