#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "toolkit/subscription.h"
#include "updater/updaters/run_tally.h"

namespace quenmar {

class CloudStatus;
class Device;
class DeviceUpdate;
class Updater;

// The part of an update that goes on after runUpdate has returned, as a stream of
// steps: each step sets the update's progress and reports it; the end makes the
// update idle, calls done and logs "Update of <tag> done", or, for a run that
// counts its items and did not do them all, the tally's failure. A cancelled
// subscription, or the updater, the update or its device gone, stops the run before
// its next step; a failed run's error goes to the error zone unless the run logs it
// (fail). Either way the update is left idle and done is called.
class StreamedRun {
public:
    StreamedRun(const std::shared_ptr<Updater>& updater, const CloudStatus& status,
                const std::shared_ptr<DeviceUpdate>& update, const std::shared_ptr<Device>& device,
                std::function<void()> done);

    // Runs work on its own (work holds the run) and closes the subscription when it stops.
    static void start(std::shared_ptr<StreamedRun> run, QCoro::Task<> work);

    // What the update's cancel waits on.
    std::shared_ptr<toolkit::Subscription> subscription() const { return subscription_; }
    // Whether the run may take its next step.
    bool goesOn() const;
    void step(double fraction);
    // Counts the run's items from here on; its end or its failure then says how
    // many it did not do.
    RunTally& count(std::size_t items, QString itemsWord, QString doneWord);
    void end();
    // The run's last line when it stopped with reason.
    void fail(const QString& reason);

private:
    // Idle, and done called once.
    void finish();

    static QCoro::Task<> guard(std::shared_ptr<StreamedRun> run, QCoro::Task<> work);

    std::weak_ptr<Updater> updater_;
    QString tag_;
    const CloudStatus& status_;
    std::weak_ptr<DeviceUpdate> update_;
    std::weak_ptr<Device> device_;
    std::function<void()> done_;
    std::optional<RunTally> tally_;
    std::shared_ptr<toolkit::Subscription> subscription_ = std::make_shared<toolkit::Subscription>();
};

}  // namespace quenmar
