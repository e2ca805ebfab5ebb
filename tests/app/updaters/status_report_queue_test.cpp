/*
 * Tests StatusReportQueue, which keeps at most one status report in flight. offer returns true
 * when a report may be sent at once; otherwise the report waits in place of one that waited
 * before. next ends the report in flight and returns the one that waited, or nullopt when none
 * did. startRun begins a new run, and sentFor replays a list of steps through the queue and gives
 * what was sent, in order.
 */
#include "updater/updaters/status_report_queue.h"

#include <gtest/gtest.h>

#include <vector>

using quenmar::StatusReportQueue;

namespace {

// Offers every step while the first report is in flight, then lets the queue
// drain; gives what was sent, in order.
constexpr int none = -1;  // a report without a value
// This marker calls startRun instead of offering a value.
constexpr int run = -2;   // a new run starts

std::vector<int> sentFor(const std::vector<int>& steps) {
    StatusReportQueue queue;
    std::vector<int> sent;
    // Turns a report with no value back into the none marker, so the output can be compared as
    // plain ints.
    const auto asStep = [](StatusReportQueue::Value value) { return value ? *value : none; };
    for (const int step : steps) {
        if (step == run) {
            queue.startRun();
            continue;
        }
        // The none marker becomes a report with no value.
        const StatusReportQueue::Value value = step == none ? std::nullopt : std::optional(step);
        if (queue.offer(value))
            sent.push_back(step);
    }
    // next returns an optional around an optional Value, and the loop ends only on the outer
    // nullopt.
    while (const auto next = queue.next())
        sent.push_back(asStep(*next));
    return sent;
}

TEST(StatusReportQueue, SendsANewestSubsequenceWithoutRepeats) {
    const struct {
        const char* name;
        std::vector<int> steps;
        std::vector<int> sent;
    } cases[] = {
        {"only the newest value waits", {5, 6, 7, 8}, {5, 8}},
        {"repeats are dropped", {5, 5, 5}, {5}},
        {"back to the value in flight", {5, 6, 5}, {5}},
        {"reports without a value are all kept, in order", {5, none, 6, 7, none, none}, {5, none, 7, none, none}},
        {"a new run may repeat the last value", {5, run, 5, 5}, {5, 5}},
        {"a new run does not replace the last value of the one before", {5, 6, run, 7, 8}, {5, 6, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sentFor(c.steps), c.sent);
    }
}

// offer(1) goes out. 2 and then 3 each wait and are handed out by next. Once nothing is in flight,
// offer(4) is sent at once.
TEST(StatusReportQueue, OneReportInFlightAtATime) {
    StatusReportQueue queue;
    EXPECT_TRUE(queue.offer(1));
    EXPECT_FALSE(queue.offer(2));
    EXPECT_EQ(queue.next(), std::optional<StatusReportQueue::Value>(2));
    EXPECT_FALSE(queue.offer(3));
    EXPECT_EQ(queue.next(), std::optional<StatusReportQueue::Value>(3));
    EXPECT_EQ(queue.next(), std::nullopt);  // nothing in flight any more
    EXPECT_TRUE(queue.offer(4));
}

}  // namespace
