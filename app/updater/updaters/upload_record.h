#pragma once

#include <QCoroTask>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "cloud/flight.h"

namespace quenmar {

// The upload record "Hist.json" as the flight runs of every device share it: read
// once, kept in memory, each accepted upload added there at once, and written whole
// off the loop at most once a second while uploads come, and whenever a run stops.
// Uploading n flights so costs O(n) record work, and two devices' runs never write
// over each other's flights. Made through std::make_shared only.
class UploadRecord : public std::enable_shared_from_this<UploadRecord> {
public:
    static constexpr std::chrono::milliseconds writeInterval{1000};

    explicit UploadRecord(QString path);

    // The flights that are not recorded for the account and the device, in order.
    QCoro::Task<std::vector<Flight>> notUploaded(std::vector<Flight> flights, std::optional<QString> accountId,
                                                 QString deviceKey);
    // Records the flight, as it is now, for the account and the device; the file
    // follows within the write interval.
    QCoro::Task<> add(Flight flight, std::optional<QString> accountId, QString deviceKey);
    // Writes what the file lacks, now. False (logged) when the record could not be
    // written; the next add or flush tries again.
    QCoro::Task<bool> flush();

private:
    // What the pool works on, under its lock.
    struct Held;

    QCoro::Task<bool> write();
    void writeSoon();

    std::shared_ptr<Held> held_;
    QTimer soon_;
    QElapsedTimer sinceWrite_;
    // Flights added, and how many of them the file holds.
    std::uint64_t added_ = 0;
    std::uint64_t written_ = 0;
    int writing_ = 0;
};

}  // namespace quenmar
