#pragma once

#include <QCoroTask>
#include <QLocalServer>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "toolkit/private_folder.h"
#include "toolkit/process_lock.h"
#include "toolkit/scheduler.h"

namespace toolkit {

// One running program per data folder, standing in on Linux for what the platform
// keeps elsewhere. A start takes a lock in the data folder and one in the user's
// private runtime folder, where it also listens on a local socket; those two are named
// by a digest of the data folder's path, so two data folders never share them and the
// socket's path is always short. A later start finds a lock held, hands its argument
// text to the holder through the socket, and ends. A data folder that cannot be written
// (read-only, full) has only the runtime lock, which still keeps one program on it.
// The locks are the system's: a holder that no longer runs holds none, and the socket
// it left is replaced.
class SingleInstance {
public:
    enum class Claim {
        // This process is the running program; without a lock when none could be had
        // (problems says so): a start is never stopped by the rule's own files.
        first,
        handedOver,  // another runs and has this start's arguments: end this process
        unreached,   // another runs and did not take them within reachLimit
    };
    using Receiver = std::function<void(const QString& arguments)>;

    static constexpr Duration reachLimit = std::chrono::seconds(2);

    // Makes dataFolder when missing. runtime and temporary: where the private folder is
    // looked for (see PrivateFolder).
    SingleInstance(const QString& dataFolder, const QString& runtime, const QString& temporary);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the locks, or hands arguments to their holder; a holder that is only just
    // starting or ending is asked again until reachLimit has passed.
    QCoro::Task<Claim> claim(QString arguments);
    // Once this is first: receiver gets the argument text of each later start, on the loop.
    void listen(Receiver receiver);
    // Lets go of the socket and the locks: the next start takes them at once.
    void release();

    // What failed with the locks and the socket, a line each for the log.
    const QStringList& problems() const { return problems_; }
    // Why the data folder cannot be written, when its lock failed for that.
    const std::optional<QString>& unwritable() const { return unwritable_; }
    const QString& socketPath() const { return socket_; }

private:
    // Whether this process may run as the only one: it holds the locks, or none can be had.
    bool take();
    QCoro::Task<bool> handOver(const QString& arguments, Duration limit) const;
    void accept();

    QString dataFolder_;
    ProcessLock dataLock_;
    PrivateFolder runtime_;
    std::unique_ptr<ProcessLock> runtimeLock_;
    QString socket_;
    QLocalServer server_;
    Receiver receiver_;
    QStringList problems_;
    std::optional<QString> unwritable_;
};

}  // namespace toolkit
