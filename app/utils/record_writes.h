#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "utils/process_exit.h"
#include "utils/record_file.h"

namespace quenmar {

// The content of one small record file, written whole through writeRecord on the
// pool, one write at a time: a content given while a write runs waits for it and takes
// the place of any content waiting before it, so a later content is never overwritten
// by an earlier one that finishes after it. What the file lacks when the process ends
// is written then, on the loop. Made through std::make_shared only.
class RecordWrites : public std::enable_shared_from_this<RecordWrites> {
public:
    // What a write did; atExit: the write as the process ends, after which nothing
    // runs (no listener, no window).
    struct Outcome : RecordWritten {
        bool atExit = false;
    };
    // Told on a later turn of the loop for each content a write took, by the number
    // write gave it.
    using Done = std::function<void(std::uint64_t content, const Outcome& outcome)>;

    // damaged: the file read as damaged, so it is kept aside before the first write
    // replaces it.
    RecordWrites(RecordPlace place, bool damaged, Done done);

    // Gives the file's new content; its number, which grows with each call.
    std::uint64_t write(QByteArray bytes);

private:
    // What the pool writes, under its lock.
    struct File;

    QCoro::Task<> writeNewest();
    void writeAtExit();

    std::shared_ptr<File> file_;
    Done done_;
    QByteArray newest_;
    std::uint64_t given_ = 0;
    // The newest content a write has taken.
    std::uint64_t taken_ = 0;
    bool writing_ = false;
    BeforeExit beforeExit_{[this] { writeAtExit(); }};
};

}  // namespace quenmar
