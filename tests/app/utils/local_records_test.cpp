// The records in the application data folder are outside input too: a FIFO, a link,
// a 1 GiB sparse file or a folder in a record's place, or a document nested past the
// depth, reads as a damaged record, at once; a wide record is read whole. A record is
// written once it and then its folder are flushed.
#include <sys/stat.h>

#include <cerrno>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <functional>
#include <vector>

#include "cloud/upload_history.h"
#include "support/local_files.h"
#include "support/loop_watch.h"
#include "toolkit/error.h"
#include "updater/settings.h"
#include "utils/device_flush.h"
#include "utils/json_value.h"
#include "utils/record_file.h"
#include "utils/server_config.h"

using namespace quenmar;

namespace {

// One record: its name, its cap, a document for it that is read when intact (its
// members in front of the last one), and what reading it gives: the last member's
// value when read, the fallback when the record counts as damaged.
struct Record {
    const char* name;
    qint64 cap;
    std::function<QByteArray(const QByteArray& members)> document;
    std::function<QString(const QString& path)> read;
    QString intact;
    QString damaged;
};

QString readServers(const QString& path) {
    qputenv("QUENMAR_SERVERS", QFile::encodeName(path));
    ServerConfig::load();
    qunsetenv("QUENMAR_SERVERS");
    QString webUrl = ServerConfig::current().webUrl;
    ServerConfig::setCurrent(ServerConfig::builtIn());
    return webUrl;
}

std::vector<Record> records() {
    return {
        {"settings.json", record_caps::configuration,
         [](const QByteArray& members) { return "{" + members + R"("language":"de"})"; },
         [](const QString& path) { return Settings::fromFile(path)->language.value(); }, "de", "en"},
        {"servers.json", record_caps::configuration,
         [](const QByteArray& members) { return "{" + members + R"("web_url":"https://intact.example"})"; },
         readServers, "https://intact.example", ServerConfig::builtIn().webUrl},
        {"Hist.json", record_caps::uploadHistory,
         [](const QByteArray& members) { return R"({"accounts":{)" + members + R"("7":{"devices":{}}}})"; },
         [](const QString& path) {
             const UploadHistory history = UploadHistory::fromFile(path);
             return history.accounts.contains(QStringLiteral("7")) ? QStringLiteral("7") : QString();
         },
         "7", ""},
    };
}

// Members before the last one, filling about size bytes; each is an empty object,
// which every record above takes at that place.
QByteArray wideMembers(qint64 size) {
    QByteArray members;
    members.reserve(size + 32);
    for (int i = 0; members.size() < size; ++i)
        members += "\"m" + QByteArray::number(i) + "\":{\"devices\":{}},";
    return members;
}

bool write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

TEST(LocalRecords, WhatIsNoIntactRegularFileReadsAsDamagedAtOnce) {
    const QByteArray deep = QByteArray(kJsonDepth + 1, '[') + QByteArray(kJsonDepth + 1, ']');
    const struct {
        const char* name;
        std::function<bool(const Record&, const QString& path)> plant;
        bool intact;
    } plantings[] = {
        {"intact", [](const Record& record, const QString& path) { return write(path, record.document("")); }, true},
        {"a member nested past the depth",
         [&](const Record& record, const QString& path) { return write(path, record.document("\"x\":" + deep + ",")); },
         false},
        {"a wide record",
         [](const Record& record, const QString& path) {
             // A quarter of a MiB: the sanitizer build reads a record at its cap for
             // seconds; the bench reads them at their caps.
             return write(path, record.document(wideMembers(256 << 10)));
         },
         true},
        {"just over its cap",
         [](const Record& record, const QString& path) {
             QFile file(path);
             return write(path, record.document("")) && file.resize(record.cap + 1);
         },
         false},
        {"a FIFO",
         [](const Record&, const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; },
         false},
        {"a link to an intact record",
         [](const Record& record, const QString& path) {
             return write(path + ".target", record.document("")) && QFile::link(path + ".target", path);
         },
         false},
        {"a 1 GiB sparse file",
         [](const Record&, const QString& path) {
             QFile file(path);
             return file.open(QIODevice::WriteOnly) && file.resize(qint64(1) << 30);
         },
         false},
        {"a folder", [](const Record&, const QString& path) { return QDir().mkdir(path); }, false},
    };
    for (const Record& record : records()) {
        for (const auto& planting : plantings) {
            SCOPED_TRACE(std::string(record.name) + " as " + planting.name);
            QTemporaryDir folder;
            const QString path = QDir(folder.path()).filePath(QLatin1String(record.name));
            ASSERT_TRUE(planting.plant(record, path));
            const testing_support::LoopWatch watch;
            EXPECT_EQ(record.read(path), planting.intact ? record.intact : record.damaged);
            EXPECT_LT(watch.longestHold(), testing_support::looseHold());
        }
    }
}

// A record is written only once its bytes, and then its folder, which holds the
// rename, have reached the disk; a flush that fails fails the write.
TEST(LocalRecords, AWriteFlushesTheFileAndThenItsFolder) {
    enum class Failing { none, file, folder };
    const struct {
        const char* name;
        Failing failing;
        QByteArray content;  // what the record holds after the write
    } cases[] = {{"no flush", Failing::none, "new"},
                 {"the file's flush", Failing::file, "old"},
                 {"the folder's flush", Failing::folder, "new"}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        QTemporaryDir folder;
        const QString path = QDir(folder.path()).filePath(QStringLiteral("settings.json"));
        ASSERT_TRUE(write(path, "old"));
        QStringList flushed;
        setFlushHook([&](const QString& flushedPath) {
            flushed.append(flushedPath);
            const bool isFolder = flushedPath == folder.path();
            return (test.failing == Failing::folder && isFolder) || (test.failing == Failing::file && !isFolder) ? EIO
                                                                                                                 : 0;
        });
        const auto unhook = qScopeGuard([] { setFlushHook({}); });

        if (test.failing == Failing::none) {
            EXPECT_NO_THROW(writeRecordFile(path, "new"));
        } else {
            EXPECT_THROW(writeRecordFile(path, "new"), toolkit::Error);
        }
        EXPECT_EQ(testing_support::contentOf(path), test.content);
        // Only the record itself is left in the folder.
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"settings.json"});
        // The file, beside the record, then the folder, unless the file's flush failed.
        ASSERT_FALSE(flushed.isEmpty());
        EXPECT_EQ(QFileInfo(flushed[0]).path(), folder.path());
        EXPECT_EQ(flushed.mid(1), test.failing == Failing::file ? QStringList() : QStringList{folder.path()});
    }
}

}  // namespace
