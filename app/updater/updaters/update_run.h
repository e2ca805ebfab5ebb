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
class SubscribedUpdate;
class Updater;

// One run of an update, from its start in runUpdate to its end: it steps the
// update's progress and reports it, counts the run's items, is cancelled through
// the update's subscription, and ends once (close): idle, no longer registered as
// running, its last line logged. Its body is a coroutine (start, awaited) that it
// ends however the body stops, or the handlers of a transfer, which end it
// themselves. A cancelled run, or one whose updater, update or device has gone,
// takes no next step.
class UpdateRun : public std::enable_shared_from_this<UpdateRun> {
public:
    // The update's subscription is this run's from here on.
    UpdateRun(const std::shared_ptr<Updater>& updater, const CloudStatus& status,
              const std::shared_ptr<SubscribedUpdate>& update, const std::shared_ptr<Device>& device,
              std::function<void()> done);

    // Runs body on its own (body holds the run); a refusal it raises is logged,
    // any other error goes to the error zone.
    static void start(std::shared_ptr<UpdateRun> run, QCoro::Task<> body);
    // Runs body and completes with it; however body stops, the run is closed (what
    // was written stays), and its error goes on to the caller.
    static QCoro::Task<> awaited(std::shared_ptr<UpdateRun> run, QCoro::Task<> body);

    // Whether the run may take its next step.
    bool goesOn() const;
    bool isCancelled() const { return subscription_->isCancelled(); }
    // A cancel from here on stops the step in hand at once through interrupt (a
    // transfer), and the run ends then, without waiting for the step to say so.
    void onCancel(std::function<void()> interrupt);
    void step(double fraction);
    // Counts the run's items from here on; its end or its failure then says how
    // many it did not do.
    RunTally& count(std::size_t items, QString itemsWord, QString doneWord);

    // "Update of <tag> done", or the tally's line when it did not do every item.
    void end();
    // The tally's line for a run that stopped with reason.
    void fail(const QString& reason);
    // The one ending: progress absent, done called, the subscription closed, then
    // lastLine logged (none: the run ends quietly). Only the first call ends the
    // run; a later one, from a step that stopped after a cancel, still logs.
    void close(const std::optional<QString>& lastLine = std::nullopt);

private:
    std::weak_ptr<Updater> updater_;
    QString tag_;
    const CloudStatus& status_;
    std::weak_ptr<SubscribedUpdate> update_;
    std::weak_ptr<Device> device_;
    std::function<void()> done_;
    std::optional<RunTally> tally_;
    std::shared_ptr<toolkit::Subscription> subscription_ = std::make_shared<toolkit::Subscription>();
    bool closed_ = false;
};

}  // namespace quenmar
