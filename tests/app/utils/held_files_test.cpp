/*
 * Checks that file holds and volume ejections find each other whatever path names the volume. A
 * real folder and two symbolic links to it are made in a temporary folder. Each case holds a file
 * through one name and ejects through another. While the ejection lasts, new holds on that volume
 * are refused and holds elsewhere are granted. A waiter on filesReleased resumes only once the
 * last hold there is dropped.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <optional>

#include "support/pump.h"
#include "toolkit/error_zone.h"
#include "utils/held_files.h"

namespace {

using quenmar::FileHold;
using quenmar::VolumeEjection;

// A volume and two links to it: the device list, a writer and a download may each
// name it another way, and a writer may name a folder on it for its volume; an eject
// must still find what is held there.
class HeldFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDir(top.path()).mkpath("volume/Maps") && QDir(top.path()).mkdir("other"));
        // Symbolic links must be possible here; the assertion stops the test in SetUp if they are
        // not.
        ASSERT_TRUE(QFile::link(names.at("volume"), names.at("link")));
        ASSERT_TRUE(QFile::link(names.at("volume"), names.at("second link")));
    }
    QTemporaryDir top;
    // This member is built from top, so top must stay declared before it; members are initialised
    // in declaration order.
    const std::map<QString, QString> names{{"volume", top.filePath("volume")},
                                           {"link", top.filePath("link")},
                                           {"second link", top.filePath("second link")},
                                           {"other", top.filePath("other")}};
};

TEST_F(HeldFilesTest, AnEjectFindsTheHoldsOnItsVolumeHoweverEitherNamesIt) {
    struct Case {
        const char* heldThrough;
        const char* ejectedThrough;
        QString within;  // below the root the hold names
    };
    // The last case holds through a folder below the link's root, so the volume must be matched
    // from a path inside it.
    for (const Case& each : {Case{"link", "volume", ""}, Case{"volume", "link", ""}, Case{"link", "second link", ""},
                             Case{"second link", "link", "/Maps"}}) {
        SCOPED_TRACE(std::string(each.heldThrough) + " / " + each.ejectedThrough + " " + each.within.toStdString());
        const QString heldRoot = names.at(each.heldThrough) + each.within;
        const QString ejectedRoot = names.at(each.ejectedThrough);
        const QString file = heldRoot + "/alps.map";
        // Kept in a pointer so this hold can be dropped partway through the case.
        auto hold = std::make_unique<FileHold>(heldRoot, file);
        // This hold is on another folder, so heldFiles must leave it out of the volume's list.
        const FileHold elsewhere(names.at("other"), names.at("other") + "/alps.map");
        EXPECT_EQ(quenmar::heldFiles(ejectedRoot), QStringList{file});

        // An optional built in place lets the ejection end at a chosen point through reset.
        std::optional<VolumeEjection> ejection(std::in_place, ejectedRoot);
        EXPECT_TRUE(quenmar::isBeingEjected(heldRoot));
        EXPECT_FALSE(FileHold(heldRoot, heldRoot + "/jura.map").granted());
        EXPECT_TRUE(FileHold(names.at("other"), names.at("other") + "/jura.map").granted());
        bool released = false;
        toolkit::spawn([](QString root, bool& done) -> QCoro::Task<> {
            co_await quenmar::filesReleased(root);
            done = true;
        }(ejectedRoot, released));
        // Running the queued work lets the coroutine reach its wait; released still being false
        // proves it is waiting on the hold.
        ASSERT_TRUE(testing_support::settleQueued());
        EXPECT_FALSE(released);
        hold.reset();
        EXPECT_TRUE(testing_support::pumpUntil([&] { return released; }));

        // Once the ejection ends, the same volume grants holds again.
        ejection.reset();
        EXPECT_FALSE(quenmar::isBeingEjected(heldRoot));
        EXPECT_TRUE(FileHold(heldRoot, file).granted());
    }
}

}  // namespace
