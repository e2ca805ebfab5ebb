/*
 * Test doubles for the updater contracts. TestUpdater counts its refreshes and runs, records the
 * devices it analysed, and can fail its refresh, analysis or run on demand. TestUpdate is the
 * update it attaches: it counts its cancels, ends its runs, and can be made to fail its cancel. A
 * run stores its done callback in `done`, so the test decides when the run ends.
 */
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "toolkit/error.h"
#include "updater/devices/device.h"
#include "updater/devices/device_manager.h"
#include "updater/updaters/device_update.h"
#include "updater/updaters/updater.h"

namespace test_updater {

// An update object whose cancel the test can watch and make fail.
class TestUpdate : public quenmar::DeviceUpdate {
public:
    explicit TestUpdate(QString tag) : tag_(std::move(tag)) {}
    QString tag() const override { return tag_; }
    // The count is raised and the runs are ended before the throw, so a failed cancel still ends
    // its runs.
    QCoro::Task<> cancel() override {
        ++cancels;
        endRuns();
        if (failCancel)
            throw toolkit::Error("cannot stop");
        co_return;
    }
    int cancels = 0;
    bool failCancel = false;

private:
    QString tag_;
};

// The smallest updater that follows the analyse and runUpdate contracts: it
// attaches a TestUpdate and keeps the done callback of a run for the test.
class TestUpdater : public quenmar::Updater {
public:
    explicit TestUpdater(QString tag = QStringLiteral("test")) : tag_(std::move(tag)) {}
    explicit TestUpdater(quenmar::Cloud& cloud) : Updater(cloud), tag_(QStringLiteral("test")) {}

    QString tag() const override { return tag_; }
    QCoro::Task<> refresh() override {
        ++refreshes;
        if (failRefresh)
            throw toolkit::Error("no version table");
        co_return;
    }
    QCoro::Task<> analyse(std::shared_ptr<quenmar::Device> device) override {
        // The device is recorded before any failure, so failed analyses still appear in
        // `analysed`.
        analysed.push_back(device);
        if (failAnalysis)
            failAnalysis();
        // An update already attached is kept rather than replaced.
        if (device->getUpdate(*this))
            co_return;
        device->setUpdate(std::make_shared<TestUpdate>(tag_));
    }
    QCoro::Task<> runUpdate(std::shared_ptr<quenmar::Device> device, std::function<void()> doneCallback) override {
        // This reads deviceManager, so the updater must be registered with a manager before it
        // runs.
        runningWhenStarted = deviceManager->updatesInProgress(*device);
        ++runs;
        done = std::move(doneCallback);
        // This assumes that analyse has already attached an update to the device.
        auto& progress = device->getUpdate(*this)->progress;
        progressWhenStarted = progress.value();
        // The progress is set before any failure, so a test can see what a failed run leaves
        // behind.
        progress.setValue(0.5);
        if (failRun)
            throw toolkit::Error("no answer");
        co_return;
    }

    int refreshes = 0;
    bool failRefresh = false;
    bool failRun = false;
    // Raises what the analysis fails with.
    std::function<void()> failAnalysis;
    std::vector<std::shared_ptr<quenmar::Device>> analysed;
    bool runningWhenStarted = false;
    std::optional<double> progressWhenStarted;
    int runs = 0;
    std::function<void()> done;

private:
    QString tag_;
};

}  // namespace test_updater
