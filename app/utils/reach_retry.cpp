/*
 * Holds one pending retry for work whose server was unreachable. The wait doubles after each
 * scheduled retry up to longestWait, and a network return reported by NetworkReturn cuts it short.
 * retry stores the latest callback, tryNow takes and runs it, and succeeded clears it and resets
 * the wait.
 */
#include "utils/reach_retry.h"

#include <algorithm>

#include "toolkit/error.h"
#include "utils/log.h"
#include "utils/network.h"
#include "utils/network_return.h"

namespace quenmar {

namespace {

QString waitText(toolkit::Duration wait) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait).count();
    // Example: 120 s shows as "2 min", while 90 s and 0 s show as "90 s" and "0 s".
    return seconds % 60 == 0 && seconds >= 60 ? QStringLiteral("%1 min").arg(seconds / 60)
                                              : QStringLiteral("%1 s").arg(seconds);
}

}  // namespace

ReachRetry::ReachRetry()
    : returnListener_(NetworkReturn::returns().addListener([this] {
          // Only a waiting retry is brought forward; with no timer active, a network return does
          // nothing.
          if (timer_.isActive())
              tryNow();
      })) {}

// The listener captures this, so it is removed before the object goes.
ReachRetry::~ReachRetry() { NetworkReturn::returns().removeListener(returnListener_); }

bool ReachRetry::retry(const QString& marker, const QString& what, const std::exception_ptr& failure,
                       std::function<void()> again) {
    if (!isUnreached(failure))
        return false;
    // Replaced even when a try already waits, so the waiting try runs the latest callback.
    again_ = std::move(again);
    // A failure while a try waits (another caller of the same work) keeps that try.
    if (timer_.isActive())
        return true;
    log().emoji(marker, QStringLiteral("%1 could not reach its server (%2); next try in %3")
                            .arg(what, toolkit::describeError(failure).text, waitText(wait_)));
    timer_ = toolkit::Scheduler::instance().singleShot(wait_, [this] { tryNow(); });
    // Example: the waits go 5, 10, 20, 40 s and on up to 10 min; the logged wait is the one just
    // scheduled.
    wait_ = std::min(wait_ * 2, longestWait);
    return true;
}

void ReachRetry::succeeded() {
    timer_.cancel();
    again_ = nullptr;
    wait_ = firstWait;
}

void ReachRetry::tryNow() {
    timer_.cancel();
    // Taken first: the try may fail at once and ask for the next.
    if (const std::function<void()> again = std::exchange(again_, nullptr))
        again();
}

}  // namespace quenmar
