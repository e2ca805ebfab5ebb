#pragma once

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "updater/updaters/updater.h"

namespace quenmar {

class Account;
class UpdateRun;
class SubscribedUpdate;

// Base of the cloud updaters that work for a signed-in device (flights, collections,
// maps, weather maps, NOTAM): their analyses wait until the sign-in updater has
// stored the device's account.
class CloudSyncUpdater : public Updater {
public:
    // Nothing remote to fetch: the analyses ask the cloud for each device.
    QCoro::Task<> refresh() override;

    // The account returned to the latest analysis, of whichever device.
    std::shared_ptr<Account> account;

protected:
    using Work = std::function<QCoro::Task<>(std::shared_ptr<UpdateRun> run)>;

    // What an analysis works from: the device's account and the folder of the volume it reads.
    struct Opening {
        std::shared_ptr<Account> account;
        QString folder;
    };

    explicit CloudSyncUpdater(Cloud& cloud);

    // How every analysis starts: none when the device holds its update already or
    // its sign-in ended without an account (signedIn); else the account and the
    // folder below the volume root, which usableFolder resolves.
    QCoro::Task<std::optional<Opening>> openAnalysis(std::shared_ptr<Device> device, QString folder);
    // The folder below the volume root; raises when the volume refuses it.
    static QString usableFolder(const QString& root, const QString& folder);
    // The regular files in folder, a folder on the volume at root, whose names end in
    // suffix (lower case; the name in any case), in listing order. Listed in the
    // volume's queue: a device that stops answering holds only its own analysis.
    static QCoro::Task<QStringList> filesEndingIn(QString root, QString folder, QString suffix);

    // Waits, looking once a second, until this device object (this plug of the
    // volume) is signed in; keeps the account in `account` and returns it. Null, and
    // the analysis ends quietly, when another analysis of this updater already waits
    // for the same device (this pass joins it) or when the device has left the
    // device manager's list meanwhile.
    QCoro::Task<std::shared_ptr<Account>> signedIn(const std::shared_ptr<Device>& device);

    // Runs work as the body of the update's run, which reports status. An error of the work is logged as the run's
    // failure and ends the run like a cancel: idle, done called, its undone items still listed.
    void startRun(const std::shared_ptr<Device>& device, const std::shared_ptr<SubscribedUpdate>& update,
                  const CloudStatus& status, std::function<void()> done, const Work& work);

private:
    // The run logs: the step in hand may fail after its updater has gone.
    static QCoro::Task<> logFailure(std::shared_ptr<UpdateRun> run, QCoro::Task<> work);

    // The device whose analysis waits for its sign-in, by volume path: at most one wait
    // per device.
    std::map<QString, std::weak_ptr<const Device>> waiting_;
};

}  // namespace quenmar
