// The volume watcher through the exported C functions, on the folder back end.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "qcore/temp_dir.h"
#include "support/test_files.h"
#include "support/updater_library.h"
#include "time_scale.h"

namespace {
namespace fs = std::filesystem;

// The callback gets only the event number and no context, so events go to this global, which each
// fixture clears.
std::vector<int> received;
void Record(int event) { received.push_back(event); }

class VolumeWatcherTest : public testing::Test {
protected:
    // The volumes folder holds two visible volumes plus a hidden folder and a plain file that must
    // not be listed; the variable must be set before create so the detector watches this folder.
    VolumeWatcherTest() {
        fs::create_directories(volumes.file("TAVRI B"));
        fs::create_directories(volumes.file("DROVO"));
        fs::create_directories(volumes.file(".hidden"));
        WriteBytes(volumes.file("not-a-volume.txt"), "x");
        setenv("QUENMAR_VOLUMES_DIR", volumes.file("").c_str(), 1);
        detector = create();
        received.clear();
    }
    ~VolumeWatcherTest() override {
        destroy(detector);
        unsetenv("QUENMAR_VOLUMES_DIR");
    }

    // Counting refreshes the listing that get then reads by index, so get must follow countDrives.
    std::vector<std::string> Drives() {
        std::vector<std::string> drives;
        const int count = countDrives(detector);
        for (int i = 0; i < count; ++i)
            drives.push_back(get(detector, i));
        return drives;
    }

    std::string Volume(const std::string& name) { return (volumes.file("") / name).string(); }

    // Delivers queued events until the wanted ones arrived; the watcher rescans every quarter second.
    void ProcessUntilReceived(const std::vector<int>& wanted) {
        // Events reach Record only while process runs on this thread, so each poll calls it; the
        // exact comparison then fails on a wrong or extra event already queued.
        test_time::pollUntil([&] {
            process(detector);
            return received.size() >= wanted.size();
        });
        EXPECT_EQ(received, wanted);
    }

    UpdaterLibrary library;
    decltype(&usb_create) create = UPDATER_FUNCTION(library, usb_create);
    decltype(&usb_destroy) destroy = UPDATER_FUNCTION(library, usb_destroy);
    decltype(&usb_start) start = UPDATER_FUNCTION(library, usb_start);
    decltype(&usb_stop) stop = UPDATER_FUNCTION(library, usb_stop);
    decltype(&usb_process) process = UPDATER_FUNCTION(library, usb_process);
    decltype(&usb_set_callback) setCallback = UPDATER_FUNCTION(library, usb_set_callback);
    decltype(&usb_unmount) unmount = UPDATER_FUNCTION(library, usb_unmount);
    decltype(&usb_count) countDrives = UPDATER_FUNCTION(library, usb_count);
    decltype(&usb_get) get = UPDATER_FUNCTION(library, usb_get);
    TempDir volumes;
    CUsbDetector* detector = nullptr;
};

TEST_F(VolumeWatcherTest, ListsVisibleSubFoldersInNameOrder) {
    // Listing is in name order: "DROVO" sorts before "TAVRI B", and the hidden folder and file are
    // left out.
    EXPECT_EQ(Drives(), (std::vector<std::string>{Volume("DROVO"), Volume("TAVRI B")}));
    fs::remove(volumes.file("DROVO"));
    EXPECT_STREQ(get(detector, 1), Volume("TAVRI B").c_str());  // the earlier listing stays until the next count
    EXPECT_EQ(Drives(), (std::vector<std::string>{Volume("TAVRI B")}));
    // After recounting only one volume remains, so index 1 is out of range and yields null.
    EXPECT_EQ(get(detector, 1), nullptr);
}

TEST_F(VolumeWatcherTest, QueuesMountAndUnmountUntilProcessed) {
    setCallback(detector, Record);
    start(detector);
    fs::create_directories(volumes.file("QUADREL"));
    fs::create_directories(volumes.file("TAVRI C"));
    // 1 marks a mount and 0 an unmount; two new folders give two mounts.
    ProcessUntilReceived({1, 1});
    fs::remove(volumes.file("QUADREL"));
    ProcessUntilReceived({1, 1, 0});
    // DROVO, TAVRI B and TAVRI C remain listed after QUADREL is gone.
    EXPECT_EQ(Drives().size(), 3u);
}

TEST_F(VolumeWatcherTest, StopStartKeepsOneWatcherListening) {
    setCallback(detector, Record);
    start(detector);
    stop(detector);
    // Starting again after stop, and then once more, must leave one working watcher, so the new
    // folder yields a single mount event.
    start(detector);
    start(detector);
    fs::create_directories(volumes.file("LATE"));
    ProcessUntilReceived({1});
}

TEST_F(VolumeWatcherTest, EjectMovesTheVolumeAsideReplacingAnOlderOne) {
    fs::create_directories(volumes.file(".ejected/DROVO/old"));
    WriteBytes(volumes.file("DROVO/TAVRI.nav"), "new");
    // Ejecting moves the folder to .ejected under the same name, replacing the older moved-aside
    // folder and its contents.
    EXPECT_EQ(unmount(detector, Volume("DROVO").c_str()), 1);
    EXPECT_FALSE(fs::exists(volumes.file("DROVO")));
    EXPECT_TRUE(fs::exists(volumes.file(".ejected/DROVO/TAVRI.nav")));
    EXPECT_FALSE(fs::exists(volumes.file(".ejected/DROVO/old")));
    // A trailing slash on the path is accepted.
    EXPECT_EQ(unmount(detector, (Volume("TAVRI B") + "/").c_str()), 1);
    EXPECT_EQ(countDrives(detector), 0);

    // Each of these is refused: a volume already ejected, a hidden folder, a plain file, a missing
    // name, the volumes folder itself and the file system root.
    for (const std::string& path : {Volume("DROVO"), Volume(".hidden"), Volume("not-a-volume.txt"), Volume("missing"),
                                    volumes.file("").string(), std::string("/")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(unmount(detector, path.c_str()), 0);
    }
    EXPECT_EQ(unmount(detector, nullptr), 0);
    EXPECT_TRUE(fs::exists(volumes.file(".hidden")));
}

// App ejects on a thread of its own, since an unmount waits for the device, while its
// loop goes on listing the volumes and taking the events (the thread sanitizer's run
// checks that the two share nothing unguarded).
TEST_F(VolumeWatcherTest, EjectOnAnotherThreadBesideTheListingAndTheEvents) {
    setCallback(detector, Record);
    start(detector);
    // -1 means the eject has not returned yet; the value is atomic because the ejecting thread
    // writes it while this loop reads it.
    std::atomic<int> ejected{-1};
    std::thread ejecting([&] { ejected = unmount(detector, Volume("DROVO").c_str()); });
    while (ejected < 0) {
        Drives();
        process(detector);
    }
    ejecting.join();
    EXPECT_EQ(ejected, 1);
    // The unmount event may already have been taken by the loop's process calls, in which case
    // this returns at once.
    ProcessUntilReceived({0});
    EXPECT_EQ(Drives(), (std::vector<std::string>{Volume("TAVRI B")}));
}

TEST_F(VolumeWatcherTest, NullHandlesAnswerAtOnce) {
    start(nullptr);
    process(nullptr);
    stop(nullptr);
    setCallback(nullptr, Record);
    EXPECT_EQ(unmount(nullptr, Volume("DROVO").c_str()), 0);
    EXPECT_EQ(countDrives(nullptr), 0);
    EXPECT_EQ(get(nullptr, 0), nullptr);
    destroy(nullptr);
    // DROVO still existing shows the null-handle unmount touched nothing.
    EXPECT_TRUE(fs::exists(volumes.file("DROVO")));
}

}  // namespace
