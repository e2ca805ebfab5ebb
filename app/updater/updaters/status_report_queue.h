#pragma once

#include <deque>
#include <optional>

namespace quenmar {

// The status reports of one update object and one status, coalesced: a value equal
// to the last one sent or waiting is dropped, a report without a value never is;
// one report is in flight at a time, and while it is, only the newest differing
// value waits behind it, so the last value of a run always goes out. The server
// thus sees a subsequence of the values, in order and without repeats.
class StatusReportQueue {
public:
    // A whole percentage, or none (sign-in and pairing reports).
    using Value = std::optional<int>;

    // A new report. True when the caller is to send it now; otherwise it waits
    // behind the report in flight or was dropped.
    bool offer(Value value);
    // The report in flight has ended: the next one to send, or none, and then
    // nothing is in flight any more.
    std::optional<Value> next();
    // A new run starts: earlier values are no longer repeats, and those still
    // waiting are sent as they are.
    void startRun();

private:
    struct Waiting {
        Value value;
        // What the server sees just before this report.
        std::optional<int> before;
        // A value of the current run, which a newer value may still replace.
        bool replaceable;
    };

    bool inFlight_ = false;
    std::deque<Waiting> waiting_;
    // The value the server will have seen last once nothing waits; unset at the
    // start of a run and after a report without a value.
    std::optional<int> last_;
};

}  // namespace quenmar
