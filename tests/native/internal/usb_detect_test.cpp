// Queueing and delivery of volume events, with a back end the test changes by hand.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include <sys/eventfd.h>
#include <sys/resource.h>

#include "time_scale.h"
#include "usb/usb_detect.h"

namespace updater {
namespace {

class FakeVolumes : public VolumeBackend {
public:
    std::vector<std::string> List() const override {
        const std::lock_guard<std::mutex> lock(mutex_);
        ++scans_;
        scanned_.notify_all();
        return volumes_;
    }
    bool Eject(const std::string&) const override { return false; }
    // A descriptor that never signals, so the watcher polls two of them.
    int OpenChangeSignal() const override { return ::eventfd(0, EFD_CLOEXEC); }
    std::chrono::milliseconds RescanInterval() const override { return std::chrono::milliseconds(1); }

    // Changes the volumes and waits until the watcher has surely listed them since.
    void SetAndWait(std::vector<std::string> volumes) {
        std::unique_lock<std::mutex> lock(mutex_);
        volumes_ = std::move(volumes);
        const int target = scans_ + 2;  // the first may have begun before the change
        ASSERT_TRUE(
            scanned_.wait_for(lock, test_time::scaled(std::chrono::seconds(10)), [&] { return scans_ >= target; }));
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable scanned_;
    mutable int scans_ = 0;
    std::vector<std::string> volumes_;
};

std::vector<int> received;
void Record(int event) { received.push_back(event); }

class UsbDetectTest : public testing::Test {
protected:
    UsbDetectTest() { received.clear(); }

    FakeVolumes* volumes = new FakeVolumes;
    UsbDetect detect{std::unique_ptr<VolumeBackend>(volumes)};
};

TEST_F(UsbDetectTest, ReportsEveryVolumeThatWentThenEveryOneThatCame) {
    detect.SetCallback(Record);
    detect.Start();
    volumes->SetAndWait({"/A", "/B"});
    volumes->SetAndWait({"/B", "/C", "/D"});
    EXPECT_TRUE(received.empty());  // nothing is delivered before the queue is processed
    detect.ProcessQueue();
    EXPECT_EQ(received, (std::vector<int>{1, 1, 0, 1, 1}));
    detect.ProcessQueue();
    EXPECT_EQ(received.size(), 5u);
}

TEST_F(UsbDetectTest, DropsEventsWhileNoCallbackIsSet) {
    detect.Start();
    volumes->SetAndWait({"/A"});
    detect.SetCallback(Record);
    detect.ProcessQueue();
    EXPECT_TRUE(received.empty());
    volumes->SetAndWait({});
    detect.ProcessQueue();
    EXPECT_EQ(received, std::vector<int>{0});
}

UsbDetect* reentered = nullptr;
void ProcessAgain(int event) {
    received.push_back(event);
    reentered->ProcessQueue();
}

TEST_F(UsbDetectTest, CallbackThatProcessesAgainSeesEachEventOnce) {
    reentered = &detect;
    detect.SetCallback(ProcessAgain);
    detect.Start();
    volumes->SetAndWait({"/A", "/B"});
    detect.ProcessQueue();
    EXPECT_EQ(received, (std::vector<int>{1, 1}));
}

TEST_F(UsbDetectTest, OnlyTheFirstHandleToStartIsWatched) {
    auto* otherVolumes = new FakeVolumes;
    UsbDetect other{std::unique_ptr<VolumeBackend>(otherVolumes)};
    other.SetCallback(Record);
    detect.SetCallback(Record);
    detect.Start();
    other.Start();
    volumes->SetAndWait({"/A"});
    other.ProcessQueue();
    EXPECT_TRUE(received.empty());
    detect.ProcessQueue();
    EXPECT_EQ(received, std::vector<int>{1});
}

}  // namespace
}  // namespace updater

namespace updater {
namespace {

UsbDetect* stopping = nullptr;
FakeVolumes* changing = nullptr;
void StopOnFirstEvent(int event) {
    received.push_back(event);
    if (received.size() > 1)
        return;
    // The watcher queues this change while the callback runs, then stops without waiting for it.
    changing->SetAndWait({"/B"});
    stopping->Stop();
}

TEST_F(UsbDetectTest, CallbackMayStopTheWatcherAndEventsQueuedMeanwhileAreKept) {
    stopping = &detect;
    changing = volumes;
    detect.SetCallback(StopOnFirstEvent);
    detect.Start();
    volumes->SetAndWait({"/A"});
    detect.ProcessQueue();
    EXPECT_EQ(received, std::vector<int>{1});
    detect.ProcessQueue();
    EXPECT_EQ(received, (std::vector<int>{1, 0, 1}));
}

// A descriptor limit below the two the watcher polls makes poll fail until it is raised again.
class DescriptorLimit {
public:
    DescriptorLimit() {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = 1;
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }

private:
    rlimit saved_{};
};

TEST_F(UsbDetectTest, PollFailureIsLoggedAndTheWatcherGoesOn) {
    detect.SetCallback(Record);
    detect.Start();
    // Once the watcher has gone round, nothing on its way opens a descriptor (the sanitizers'
    // first checks of a type do).
    volumes->SetAndWait({});
    testing::internal::CaptureStderr();
    {
        const DescriptorLimit limit;
        volumes->SetAndWait({"/A"});
    }
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_NE(logged.find("Volume watcher: poll failed (Invalid argument), retrying\n"), std::string::npos) << logged;
    volumes->SetAndWait({});
    detect.ProcessQueue();
    EXPECT_EQ(received, (std::vector<int>{1, 0}));
}

}  // namespace
}  // namespace updater
