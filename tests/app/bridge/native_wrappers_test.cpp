/*
 * Tests the native record wrappers: NativeTavriInfo loading and saving a TAVRI.nav file, and
 * NativeExeInfo reading the product version of PE files. For both, a failed load returns false and
 * keeps the values from the last good load.
 */
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "bridge/native_exe_info.h"
#include "bridge/native_tavri_info.h"
#include "devices/volume_files.h"

using namespace quenmar;

namespace {

TEST(NativeTavriInfo, FailedLoadKeepsTheRecord) {
    QTemporaryDir volume;
    volume_files::writeTavri(volume.path(), 12345, 3);
    NativeTavriInfo info;
    ASSERT_TRUE(info.load(volume.filePath("TAVRI.nav")));
    EXPECT_EQ(info.type(), 3);
    EXPECT_EQ(info.serial(), 12345);
    // The folder does not exist, so the load fails and type and serial keep their earlier values.
    EXPECT_FALSE(info.load(volume.filePath("missing/TAVRI.nav")));
    EXPECT_EQ(info.type(), 3);
    EXPECT_EQ(info.serial(), 12345);
}

TEST(NativeTavriInfo, SavesWhatWasSetUnderAUtf8Path) {
    QTemporaryDir volume;
    // The non-ASCII folder name checks that the path reaches the library intact.
    const QString path = volume.filePath("Flügel/TAVRI.nav");
    QDir().mkpath(volume.filePath("Flügel"));
    NativeTavriInfo info;
    info.setType(7);
    info.setSerial(4321);
    ASSERT_TRUE(info.save(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The saved bytes must equal the helper's encoding, which takes the serial first and the type
    // second.
    EXPECT_EQ(file.readAll(), volume_files::tavriNav(4321, 7));
    info.setType(11);
    EXPECT_FALSE(info.save(volume.filePath("other.nav")));
}

TEST(NativeExeInfo, ReadsTheProductVersionAndKeepsItAfterAFailedLoad) {
    const QString executables = QStringLiteral(QUENMAR_SOURCE_DIR "/tests/native/data/pe/");
    NativeExeInfo info;
    // Before any load the product number is empty.
    EXPECT_EQ(info.productNumber(), "");
    EXPECT_FALSE(info.load(executables + "missing.exe"));
    ASSERT_TRUE(info.load(executables + "app32.exe"));
    EXPECT_EQ(info.productNumber(), "5.2.1.0");
    // A file without version data fails to load, and the version from app32.exe remains.
    EXPECT_FALSE(info.load(executables + "noversion32.exe"));
    EXPECT_EQ(info.productNumber(), "5.2.1.0");
}

}  // namespace
