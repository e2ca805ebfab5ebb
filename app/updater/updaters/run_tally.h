#pragma once

#include <QString>
#include <cstddef>
#include <optional>

namespace quenmar {

// What one run did with the items it set out to do, and how its last line says it:
// "Update of <tag> done" only when it did every one; otherwise "Update of <tag>
// failed: <n> of <m> <items> not <done> (<reason>)", with the reason that stopped
// it or else that of the first item not done ("failed: <reason>" alone when it
// stopped after its last item).
class RunTally {
public:
    // items names them in the plural ("flights"), done what was not done to them ("uploaded").
    RunTally(std::size_t items, QString itemsWord, QString doneWord);

    // One item done.
    void done();
    // One item not done, or skipped, and why.
    void missed(const QString& reason);
    // The run stopped: every item not counted yet is not done.
    void stopped(const QString& reason);

    bool isComplete() const { return missed_ == 0 && !stopped_; }
    // The run's last line.
    QString endLine(const QString& tag) const;
    // The last line of a run that did every item, and of one that stopped with
    // reason after its last.
    static QString doneLine(const QString& tag);
    static QString stoppedLine(const QString& tag, const QString& reason);

private:
    std::size_t items_;
    QString itemsWord_;
    QString doneWord_;
    std::size_t done_ = 0;
    std::size_t missed_ = 0;
    bool stopped_ = false;
    std::optional<QString> reason_;
};

}  // namespace quenmar
