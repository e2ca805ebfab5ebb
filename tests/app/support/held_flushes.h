#pragma once

#include <QStringList>
#include <memory>

namespace testing_support {

// Plays a slow device: every flush of a device file (or only those whose path
// contains only) waits on its device thread until release(), as it would for the
// device to take the bytes. A flush asked for on the loop is never held (that would
// hang the test) but counted: no test expects one. Only one at a time; the flushes
// go straight on again once it goes.
class HeldFlushes {
public:
    explicit HeldFlushes(QString only = {});
    ~HeldFlushes();
    HeldFlushes(const HeldFlushes&) = delete;
    HeldFlushes& operator=(const HeldFlushes&) = delete;

    // The paths of the flushes waiting now.
    QStringList waiting() const;
    // Runs the loop until a flush waits, then ten turns more: false when no flush
    // came in time, or when the loop did not turn while it waited.
    bool turnsWhileWaiting() const;
    // Lets the waiting flushes and every later one go on.
    void release();
    // Makes the waiting flushes and every later one fail with error (an errno).
    void failWith(int error);
    // How many flushes were asked for on the loop's thread.
    int onLoop() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace testing_support
