#include "updater/updaters/status_report_queue.h"

namespace quenmar {

bool StatusReportQueue::offer(Value value) {
    if (value && last_ == value)
        return false;
    const std::optional<int> before = last_;
    last_ = value;
    if (!inFlight_) {
        inFlight_ = true;
        return true;
    }
    if (value && !waiting_.empty() && waiting_.back().replaceable) {
        // Only the newest value waits; when it goes back to what the server saw
        // before the waiting one, that one is not needed at all.
        if (waiting_.back().before == value)
            waiting_.pop_back();
        else
            waiting_.back().value = value;
        return false;
    }
    waiting_.push_back({value, before, value.has_value()});
    return false;
}

std::optional<StatusReportQueue::Value> StatusReportQueue::next() {
    if (waiting_.empty()) {
        inFlight_ = false;
        return std::nullopt;
    }
    const Value value = waiting_.front().value;
    waiting_.pop_front();
    return value;
}

void StatusReportQueue::startRun() {
    last_.reset();
    for (Waiting& report : waiting_)
        report.replaceable = false;
}

}  // namespace quenmar
