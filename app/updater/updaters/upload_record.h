#pragma once

#include <QCoroTask>
#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "cloud/flight.h"
#include "toolkit/scheduler.h"
#include "utils/process_exit.h"

namespace quenmar {

// The upload record "Hist.json" as the flight runs of every device share it: read
// once off the loop and kept in memory there. Each accepted upload waits on the loop
// until a write takes it: the record is written whole off the loop at most once a
// write interval while uploads come, whenever a run stops, and on the loop when the
// process ends. Uploading n flights so costs O(n) record work, and two devices'
// runs never write over each other's flights. Made through std::make_shared only.
class UploadRecord : public std::enable_shared_from_this<UploadRecord> {
public:
    static constexpr std::chrono::milliseconds writeInterval{1000};

    explicit UploadRecord(QString path);

    // The flights that are not recorded for the account and the device, in order.
    QCoro::Task<std::vector<Flight>> notUploaded(std::vector<Flight> flights, std::optional<QString> accountId,
                                                 QString deviceKey);
    // Records the flight, as it is now, for the account and the device; the file
    // follows within the write interval.
    void add(Flight flight, std::optional<QString> accountId, QString deviceKey);
    // Writes what the file lacks, now. False (logged) when the record could not be
    // written; the next add or flush tries again.
    QCoro::Task<bool> flush();

    // One flight to record, numbered in the order added.
    struct Addition {
        std::uint64_t number;
        Flight flight;
        std::optional<QString> accountId;
        QString deviceKey;
    };

private:
    // What the pool works on, under its lock.
    struct Held;

    QCoro::Task<bool> write();
    void writeSoon();
    // On the loop as the process ends: the additions and the file.
    void writeAtExit();

    std::shared_ptr<Held> held_;
    toolkit::Timer soon_;
    std::optional<toolkit::Duration> lastWrite_;
    // The additions no write has taken into the record in memory yet; each write
    // gets a copy.
    std::vector<Addition> pending_;
    // Flights added, and how many of them the file holds.
    std::uint64_t added_ = 0;
    std::uint64_t written_ = 0;
    int writing_ = 0;
    // An accepted upload missing from the file would be offered again, and refused.
    BeforeExit beforeExit_{[this] { writeAtExit(); }};
};

}  // namespace quenmar
