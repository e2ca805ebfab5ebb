#pragma once

#include <QCoroTask>
#include <QLocalServer>
#include <QLockFile>
#include <QString>
#include <functional>

namespace toolkit {

// One running program per data folder, standing in on Linux for what the platform
// keeps elsewhere. The first start holds a lock file in the folder and listens on a
// local socket beside it; a later start finds the lock held, hands its argument text
// to the holder through the socket, and ends. A lock whose process no longer runs
// (killed, or ended at once) is taken over, and its socket replaced, so neither ever
// stops a start.
class SingleInstance {
public:
    enum class Claim {
        first,       // this process holds the lock and receives the later starts' arguments
        handedOver,  // another holds it and has this start's arguments: end this process
        unheld,      // the lock cannot be had at all (no folder for it): run on without it
        unanswered,  // another holds it and takes no hand-over
    };
    using Receiver = std::function<void(const QString& arguments)>;

    // The socket is lockFile's path with ".socket" in place of its suffix.
    explicit SingleInstance(const QString& lockFile);
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the lock, or hands arguments to its holder; a holder that is only just
    // starting or ending is asked again for a few seconds. receiver gets the argument
    // text of each later start, on the loop.
    QCoro::Task<Claim> claim(QString arguments, Receiver receiver);

private:
    void listen();
    void accept();
    QCoro::Task<bool> handOver(const QString& arguments) const;

    QLockFile lock_;
    QString socket_;
    QLocalServer server_;
    Receiver receiver_;
};

}  // namespace toolkit
