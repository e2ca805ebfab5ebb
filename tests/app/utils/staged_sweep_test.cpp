#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include "support/local_files.h"
#include "support/log_capture.h"
#include "support/pump.h"
#include "toolkit/error_zone.h"
#include "utils/held_files.h"
#include "utils/staged_sweep.h"
#include "utils/volume_writer.h"

namespace {

using quenmar::StagedSweep;
using testing_support::await;
using testing_support::putFile;

class StagedSweepTest : public ::testing::Test {
protected:
    QString onVolume(const QString& relative) const { return QDir(volume.path()).filePath(relative); }
    // Every path below the volume's root, sorted, without opening any (a FIFO would block).
    QStringList names() const {
        QStringList found;
        QDirIterator it(volume.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            found.append(QDir(volume.path()).relativeFilePath(it.next()));
        found.sort();
        return found;
    }
    void put(const QStringList& files) {
        for (const QString& file : files)
            ASSERT_TRUE(putFile(onVolume(file), "staged"));
    }

    QTemporaryDir volume;
    QTemporaryDir outside;
    testing_support::LogCapture log;
    const StagedSweep maps{QStringLiteral("Maps"), 1, QStringLiteral(".tdb"), {QStringLiteral("alps.tdb")}};
};

// Only regular files of the program's own shapes go, within the depth asked for: a
// download's only where the folder takes downloads and not while it is resumed. A
// link or a FIFO of the same shape stays, and nothing is reached through a link.
TEST_F(StagedSweepTest, RemovesOnlyTheProgramsOwnStagedFiles) {
    const QStringList gone{"Maps/.a.cup.0badf00d~", "Maps/.jura.tdb.part~", "Maps/Sub/.b.cup.00c0ffee~"};
    const QStringList kept{"Maps/.alps.tdb.part~", "Maps/.ALPS.TDB.part~", "Maps/.notes.txt.part~",
                           "Maps/.jura.wdb.part~", "Maps/.a.cup.0badf00d", "Maps/Sub/Deeper/.c.cup.00c0ffee~",
                           "Other/.jura.tdb.part~"};
    put(gone + kept);
    ASSERT_TRUE(putFile(QDir(outside.path()).filePath(".d.cup.0badf00d~"), "outside"));
    ASSERT_TRUE(QFile::link(QDir(outside.path()).filePath(".d.cup.0badf00d~"), onVolume("Maps/.e.cup.0badf00d~")));
    ASSERT_TRUE(QFile::link(outside.path(), onVolume("Maps/Linked")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(onVolume("Maps/.f.cup.0badf00d~")).constData(), 0644), 0);
    ASSERT_TRUE(QDir(onVolume("Maps")).mkdir(".g.cup.0badf00d~"));
    const QStringList before = names();

    await(quenmar::sweepStagedFiles(volume.path(), maps));
    await(quenmar::sweepStagedFiles(volume.path(), {.folder = QStringLiteral("Other")}));
    await(quenmar::sweepStagedFiles(volume.path(), {.folder = QStringLiteral("Missing")}));

    QStringList left = before;
    for (const QString& file : gone)
        left.removeOne(file);
    EXPECT_EQ(names(), left);
    EXPECT_EQ(testing_support::contentOf(QDir(outside.path()).filePath(".d.cup.0badf00d~")), "outside");
    EXPECT_EQ(log.lines, QStringList{QStringLiteral("🔄 Removed 3 staged files left on ") + volume.path()});
}

// What a run of this process holds stays: a write in progress, whose file is held
// under its target's name, and a download; the sweep holds its folder meanwhile, so
// that an eject or a download waits for it.
TEST_F(StagedSweepTest, LeavesWhatARunHolds) {
    const auto writer = quenmar::VolumeFileWriter::open(volume.path(), QStringLiteral("Maps/a.cup"));
    ASSERT_TRUE(writer && writer->write("half"));
    put({"Maps/.jura.tdb.part~", "Maps/.b.cup.0badf00d~"});
    const QString folder = QDir(volume.path()).canonicalPath() + QStringLiteral("/Maps");
    auto download = std::make_unique<quenmar::FileHold>(volume.path(), folder + QStringLiteral("/.jura.tdb.part~"));
    const QStringList writing = names().filter(QStringLiteral(".a.cup."));
    ASSERT_EQ(writing.size(), 1);

    auto sweeping = quenmar::sweepStagedFiles(volume.path(), maps);
    EXPECT_TRUE(quenmar::heldFiles(volume.path()).contains(folder));
    await(std::move(sweeping));
    EXPECT_EQ(names(), (QStringList{"Maps", writing[0], "Maps/.jura.tdb.part~"}));
    EXPECT_FALSE(quenmar::heldFiles(volume.path()).contains(folder));

    ASSERT_TRUE(await(writer->commit()));
    download.reset();
    await(quenmar::sweepStagedFiles(volume.path(), maps));
    EXPECT_EQ(names(), (QStringList{"Maps", "Maps/a.cup"}));
}

}  // namespace
