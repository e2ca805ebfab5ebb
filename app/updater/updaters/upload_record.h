#pragma once

#include <QCoroTask>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "cloud/flight.h"
#include "utils/process_exit.h"

namespace quenmar {

// The upload record "Hist.json" as the flight runs of every device share it: read
// once, kept in memory, each accepted upload added there at once, and written whole
// off the loop at most once a second while uploads come, whenever a run stops, and
// on the loop when the process ends. Uploading n flights so costs O(n) record work,
// and two devices' runs never write over each other's flights. Made through
// std::make_shared only.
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
    // One flight to record.
    struct Addition {
        Flight flight;
        std::optional<QString> accountId;
        QString deviceKey;
    };
    // What a write did, for the log, which is the loop's: the error's text when it
    // could not write (the record and its cap are outside input, and a disk fills).
    struct Stored {
        QStringList notes;
        std::optional<QString> error;
    };

    QCoro::Task<bool> write();
    void writeSoon();
    // On the loop as the process ends: every addition, also one still on its way to
    // the pool, and the file.
    void writeAtExit();
    // Logs what the write did; whether it wrote.
    static bool logged(const Stored& stored);

    std::shared_ptr<Held> held_;
    QTimer soon_;
    QElapsedTimer sinceWrite_;
    // Flights added, and how many of them the file holds.
    std::uint64_t added_ = 0;
    std::uint64_t written_ = 0;
    int writing_ = 0;
    // The additions the pool has not confirmed yet, by number.
    std::map<std::uint64_t, Addition> adding_;
    std::uint64_t additions_ = 0;
    // An accepted upload missing from the file would be offered again, and refused.
    BeforeExit beforeExit_{[this] { writeAtExit(); }};
};

}  // namespace quenmar
