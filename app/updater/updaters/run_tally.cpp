/*
 * Counts what a run did with its items and builds the run's last line from those counts.
 */
#include "updater/updaters/run_tally.h"

namespace quenmar {

RunTally::RunTally(std::size_t items, QString itemsWord, QString doneWord)
    : items_(items), itemsWord_(std::move(itemsWord)), doneWord_(std::move(doneWord)) {}

void RunTally::done() { ++done_; }

void RunTally::missed(const QString& reason) {
    ++missed_;
    if (!reason_)
        reason_ = reason;
}

void RunTally::stopped(const QString& reason) {
    // Every item not counted yet becomes missed: with 5 items, 2 done and 1 missed, stopping adds
    // 2, making missed 3.
    const std::size_t counted = done_ + missed_;
    if (items_ > counted)
        missed_ += items_ - counted;
    stopped_ = true;
    reason_ = reason;  // what ended the run says most
}

QString RunTally::endLine(const QString& tag) const {
    if (isComplete())
        return doneLine(tag);
    // Reached only when stopped was called with every item already done, so stopped has set
    // reason_.
    if (missed_ == 0)  // stopped after its last item
        return stoppedLine(tag, *reason_);
    // For example, 5 flights with 3 missed for "no space" give "Update of <tag> failed: 3 of 5
    // flights not uploaded (no space)".
    return QStringLiteral("Update of %1 failed: %2 of %3 %4 not %5 (%6)")
        .arg(tag)
        .arg(missed_)
        .arg(items_)
        .arg(itemsWord_, doneWord_, *reason_);
}

QString RunTally::doneLine(const QString& tag) { return QStringLiteral("Update of %1 done").arg(tag); }

QString RunTally::stoppedLine(const QString& tag, const QString& reason) {
    return QStringLiteral("Update of %1 failed: %2").arg(tag, reason);
}

}  // namespace quenmar
