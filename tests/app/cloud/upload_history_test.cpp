/*
 * Tests UploadHistory, which records uploaded flights under account id, device and file name, and
 * the day numbers it stores times as. Day numbers count local days from 1900-01-01 in New York
 * time, with the time of day as a fraction. A read keeps the accounts parsed before the first
 * damaged one and marks the history damaged. The next toFile moves the old bytes to
 * Hist.json.damaged and returns a note instead of logging it. Flight loading is checked too: a
 * hash exists only when the content was read.
 */
#include "cloud/upload_history.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "cloud/flight.h"
#include "support/local_files.h"
#include "support/pinned_time_zone.h"

namespace {

using testing_support::putFile;

using namespace quenmar;

class UploadHistoryTest : public ::testing::Test {
protected:
    QString record() const { return folder.filePath(QStringLiteral("Hist.json")); }

    testing_support::PinnedTimeZone zone{"America/New_York"};
    QTemporaryDir folder;
};

TEST_F(UploadHistoryTest, DayNumbersCountLocalDaysFrom1900) {
    struct Case {
        DateTime time;
        double days;
    };
    // 1900-01-01 is 0, noon on 2 January is 1.5, and 18:00 the evening before is -0.25. 2000-01-01
    // is 100 years of 365 days plus 24 leap days (1904 to 1996; 1900 is not one), so 36524.
    // 2021-03-15 is 44268 calendar days on, but the 23-hour day puts it 1/24 lower.
    const Case cases[] = {
        {DateTime::local(1900, 1, 1), 0.0},
        {DateTime::local(1900, 1, 2, 12), 1.5},
        {DateTime::local(1899, 12, 31, 18), -0.25},
        {DateTime::local(2000, 1, 1), 36524.0},
        // A day of the change to summer time has 23 hours in New York.
        {DateTime::local(2021, 3, 15), 44268.0 - 1.0 / 24},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.time.toIsoString().toStdString());
        EXPECT_DOUBLE_EQ(toDayNumber(test.time), test.days);
        // fromDayNumber inverts toDayNumber exactly for each case.
        EXPECT_EQ(fromDayNumber(test.days), test.time);
    }
    // Numbers beyond any representable time give an empty result.
    EXPECT_FALSE(fromDayNumber(std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(fromDayNumber(1e300));
}

TEST_F(UploadHistoryTest, RecordsAFlightPerAccountAndDevice) {
    const QString ada = QStringLiteral("1001");
    const QString tavri = QStringLiteral("qdk-tavri");
    // Modified at local midnight on 1900-01-02, so its changed day number is exactly 1.0.
    const Flight flight(QStringLiteral("2021-05-01.igc"), QByteArray(1000, 'x'), DateTime::local(1900, 1, 2));
    UploadHistory history;
    history.setAsUploaded(flight, ada, tavri);
    // Nothing to record under without a numeric id, nor without content.
    history.setAsUploaded(flight, std::nullopt, tavri);
    // A flight with no content has no hash, so nothing is recorded for it.
    history.setAsUploaded(Flight(QStringLiteral("2021-05-02.igc"), std::nullopt, DateTime::now()), ada, tavri);
    history.toFile(record());

    const UploadHistory read = UploadHistory::fromFile(record());
    const ordered_json json = read.toJson();
    // Records nest as accounts, then devices, then files by name; each file holds the content
    // hash, the size in bytes and day numbers.
    const ordered_json& file = json["accounts"]["1001"]["devices"]["qdk-tavri"]["files"]["2021-05-01.igc"];
    EXPECT_EQ(file["hash"], flight.hash()->toStdString());
    EXPECT_EQ(file["size"], 1000);
    EXPECT_TRUE(file["changed"].is_number_float());
    // changed is written as 1.0, not 1, so it stays a float when read back.
    EXPECT_EQ(json.dump().find(R"("changed":1.0,)") != std::string::npos, true) << json.dump();
    // Only the one valid call was recorded: one account holding one file.
    EXPECT_EQ(json["accounts"].size(), 1u);
    EXPECT_EQ(json["accounts"]["1001"]["devices"]["qdk-tavri"]["files"].size(), 1u);

    // isUploaded matches only the same file name, account id and device; a missing account id
    // never matches.
    EXPECT_TRUE(read.isUploaded(flight.filename, ada, tavri));
    EXPECT_FALSE(read.isUploaded(flight.filename, QStringLiteral("1002"), tavri));
    EXPECT_FALSE(read.isUploaded(flight.filename, std::nullopt, tavri));
    EXPECT_FALSE(read.isUploaded(flight.filename, ada, QStringLiteral("qdk-other")));
    EXPECT_FALSE(read.isUploaded(QStringLiteral("2021-05-02.igc"), ada, tavri));
}

// What does not read whole is kept aside when the next record replaces it.
TEST_F(UploadHistoryTest, DamagedRecordsKeepTheAccountsReadBeforeAndAreKeptAside) {
    // A whole file entry; account "2" in the third case uses one without "uploaded".
    const std::string file = R"({"hash":"h","size":3,"changed":1.5,"uploaded":44000.25})";
    const std::string account = R"({"devices":{"k":{"files":{"a.igc":)" + file + "}}}}";
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> kept;
        bool damaged = true;
    };
    // Reading stops at "2":7, so account "3" after it is lost too. A file missing a day number
    // loses its whole account, unlike the sync record, which drops only the entry.
    const Case cases[] = {
        {"whole", R"({"accounts":{"1":)" + account + R"(,"2":)" + account + "}}", {"1", "2"}, false},
        {"second account not an object", R"({"accounts":{"1":)" + account + R"(,"2":7,"3":)" + account + "}}", {"1"}},
        {"a day number missing",
         R"({"accounts":{"1":)" + account +
             R"(,"2":{"devices":{"k":{"files":{"b.igc":{"hash":"h","size":3,"changed":1.5}}}}}}})",
         {"1"}},
        {"no accounts", R"({"other":1})", {}},
        {"not JSON", "{\"accounts\":", {}},
    };
    const QString aside = record() + QStringLiteral(".damaged");
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        QFile::remove(aside);
        ASSERT_TRUE(putFile(record(), QByteArray::fromStdString(test.bytes)));
        UploadHistory history = UploadHistory::fromFile(record());
        std::vector<std::string> ids;
        // Accounts are iterated in the order they were read.
        for (const auto& [id, entry] : history.accounts)
            ids.push_back(id.toStdString());
        EXPECT_EQ(ids, test.kept);
        EXPECT_EQ(history.damaged, test.damaged);

        history.setAsUploaded(Flight(QStringLiteral("new.igc"), QByteArray("new"), DateTime::now()),
                              QStringLiteral("9"), QStringLiteral("k"));
        // For the caller to log: it may write off the loop.
        const QStringList notes = history.toFile(record());
        // After the rewrite the record reads whole and holds the new flight.
        const UploadHistory written = UploadHistory::fromFile(record());
        EXPECT_FALSE(written.damaged);
        EXPECT_TRUE(written.isUploaded(QStringLiteral("new.igc"), QStringLiteral("9"), QStringLiteral("k")));
        EXPECT_EQ(QFile::exists(aside), test.damaged);
        if (test.damaged) {
            EXPECT_EQ(testing_support::contentOf(aside).toStdString(), test.bytes);
            // The note names the full record path and the aside file by its bare name.
            EXPECT_EQ(notes, QStringList{QStringLiteral("%1 was damaged: kept as Hist.json.damaged").arg(record())});
        } else {
            EXPECT_TRUE(notes.isEmpty());
        }
    }
    // A missing file reads as no accounts.
    EXPECT_TRUE(UploadHistory::fromFile(folder.filePath(QStringLiteral("missing.json"))).accounts.empty());
}

TEST_F(UploadHistoryTest, FlightHashIsTheContentsDigestWithoutPadding) {
    const QString path = folder.filePath(QStringLiteral("Flights/empty.igc"));
    ASSERT_TRUE(putFile(path, {}));
    // With true the content is read, and the hash is made from it; filename is the last part of
    // the path.
    const auto loaded = Flight::fromFile(path, true);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->filename, QStringLiteral("empty.igc"));
    // The digest of zero bytes, written without trailing padding.
    EXPECT_EQ(loaded->hash(), QStringLiteral("47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU"));
    const auto listed = Flight::fromFile(path);
    ASSERT_TRUE(listed);
    // Without content there is no hash, and asking again does not compute one.
    EXPECT_FALSE(listed->hash());
    EXPECT_FALSE(listed->hash());
    // The modification time comes from the file either way.
    EXPECT_EQ(listed->modified, loaded->modified);
    // A folder or a missing path gives no flight.
    EXPECT_FALSE(Flight::fromFile(folder.filePath(QStringLiteral("Flights"))));
    EXPECT_FALSE(Flight::fromFile(folder.filePath(QStringLiteral("Flights/gone.igc"))));
}

}  // namespace
