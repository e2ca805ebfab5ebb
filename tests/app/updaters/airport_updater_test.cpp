/*
 * Tests AirportUpdater on simulated volumes against the simulated cache server. refresh reads the
 * published MD5 digest, and analyse compares it with the volume's digest to attach an
 * AirportUpdate. update downloads the ZIP archive and checks it, then unpacks it under staged
 * names and renames the set into place before the new digest is written. Helpers build archives by
 * hand, patch declared sizes, cap file size and hold flushes. With them the tests show that
 * refused, damaged, failed or cancelled runs leave the volume as it was, and that the loop keeps
 * turning meanwhile.
 */
#include "updater/updaters/airport_updater.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <zip.h>

#include <csignal>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include "cloud/cloud.h"
#include "sim/airport_archive.h"
#include "sim/maker_paths.h"
#include "sim/volume_maker.h"
#include "support/caught_errors.h"
#include "support/held_flushes.h"
#include "support/local_files.h"
#include "support/log_capture.h"
#include "support/loop_watch.h"
#include "support/progress_steps.h"
#include "support/pump.h"
#include "support/status_values.h"
#include "support/updater_fixture.h"
#include "toolkit/error_zone.h"
#include "updater/devices/device.h"
#include "updater/devices/device_manager.h"
#include "updater/updaters/airport_update.h"
#include "utils/system_error.h"

using namespace quenmar;
using testing_support::await;
using testing_support::pumpUntil;
namespace sim = quenmar::sim;

namespace {

using Airports = sim::VolumeOptions::Airports;

// Copies every byte of the string, embedded zero bytes included, which a conversion through a C
// string would cut short.
QByteArray bytesOf(const std::string& text) { return QByteArray(text.data(), qsizetype(text.size())); }

// Lower-case hex MD5, the form publish() serves and airports.hash holds after an update.
QString md5Of(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

QByteArray fileAt(const QString& path) {
    QFile file(path);
    // An unreadable file reads as the marker <missing>, so a missing file never equals an empty
    // one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every path below folder with the content of each file, to see that nothing changed.
std::map<QString, QByteArray> treeOf(const QString& folder) {
    std::map<QString, QByteArray> tree;
    // Hidden and system entries are included, so staged files or metadata left behind also show as
    // a change.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Folders get a marker in place of content; keys relative to folder make two snapshots of
        // the same folder comparable.
        tree[QDir(folder).relativeFilePath(path)] = it.fileInfo().isFile() ? fileAt(path) : QByteArray("<folder>");
    }
    return tree;
}

// Every path below folder, sorted, without reading any file (a FIFO among them would block).
QStringList namesIn(const QString& folder) {
    QStringList names;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        names.append(QDir(folder).relativeFilePath(it.next()));
    names.sort();
    return names;
}

// A ZIP archive made here, so that it can hold what no honest archiver writes: names
// that climb out, and symbolic links (a Unix mode in the external attributes).
QByteArray zipOf(const std::vector<std::pair<std::string, std::string>>& files, const std::string& link = {}) {
    zip_error_t error;
    zip_error_init(&error);
    // An empty growable memory buffer; opened with ZIP_TRUNCATE, it starts a new archive.
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    // Keeps the buffer alive past zip_close, which would otherwise free it, so the finished
    // archive can be read back.
    zip_source_keep(buffer);
    const auto add = [&](const std::string& name, const std::string& content) {
        // The data is not copied: libzip reads it at zip_close, so every string handed over must
        // live until then.
        zip_source_t* data = zip_source_buffer(archive, content.data(), content.size(), 0);
        const zip_int64_t index = zip_file_add(archive, name.c_str(), data, ZIP_FL_ENC_UTF_8);
        // Stored: compressing nothing costs a deflate state each, slow by the thousand under the sanitizers.
        if (content.empty())
            zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0);
        return index;
    };
    for (const auto& [name, content] : files) {
        // A name ending in / becomes a folder entry, and zip_dir_add is given the name without the
        // slash.
        if (!name.empty() && name.back() == '/')
            zip_dir_add(archive, name.substr(0, name.size() - 1).c_str(), ZIP_FL_ENC_UTF_8);
        else
            add(name, content);
    }
    // Declared outside the branch because the link entry's data is read only at zip_close, after
    // the branch has ended.
    const std::string target = "/etc";
    if (!link.empty()) {
        const zip_int64_t index = add(link, target);
        // The Unix mode goes in the high 16 bits of the external attributes. S_IFLNK marks the
        // entry as a symbolic link, whose data, /etc, is its target.
        zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                         zip_uint32_t(S_IFLNK | 0777) << 16);
    }
    zip_close(archive);
    // Reopened once zip_close has written the archive into the kept buffer: seeking to the end
    // gives the size, then the bytes are read from the start.
    zip_source_open(buffer);
    zip_source_seek(buffer, 0, SEEK_END);
    QByteArray bytes(qsizetype(zip_source_tell(buffer)), Qt::Uninitialized);
    zip_source_seek(buffer, 0, SEEK_SET);
    zip_source_read(buffer, bytes.data(), zip_uint64_t(bytes.size()));
    zip_source_close(buffer);
    // Frees the buffer that the keep reference held.
    zip_source_free(buffer);
    return bytes;
}

// The archive with the entry name declaring size bytes, in its local header and in
// the central directory alike, whatever its data holds.
QByteArray declaring(QByteArray archive, const QByteArray& name, quint32 size) {
    // Offsets from each header's signature of the uncompressed size, the name length and the name.
    // The first row is the ZIP local file header, the second the central directory header.
    const struct {
        const char* signature;
        int sizeAt, nameLengthAt, nameAt;
    } headers[] = {{"PK\x03\x04", 22, 26, 30}, {"PK\x01\x02", 24, 28, 46}};
    for (const auto& header : headers) {
        // Every match of the signature is tried, stepping 4 bytes past it. Only a header whose
        // name field equals name is patched, so a signature that turns up by chance inside data is
        // passed over.
        for (qsizetype at = 0; (at = archive.indexOf(header.signature, at)) >= 0; at += 4) {
            const quint16 length = qFromLittleEndian<quint16>(archive.constData() + at + header.nameLengthAt);
            if (archive.mid(at + header.nameAt, length) == name)
                qToLittleEndian(size, archive.data() + at + header.sizeAt);
        }
    }
    return archive;
}

// Runs cancel as a task of its own so it can be spawned from a progress listener; the flag is set
// only once the cancel has finished.
QCoro::Task<> cancelOf(std::shared_ptr<AirportUpdate> update, bool& cancelled) {
    co_await update->cancel();
    cancelled = true;
}

// Bytes that do not compress, so that a damaged byte lands inside an entry's data.
std::string noise(std::size_t size, std::uint32_t seed) {
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        // A linear congruential step whose top byte is the output, so a seed always gives the same
        // bytes and each archive comes out alike on every run.
        seed = seed * 1664525u + 1013904223u;
        byte = char(seed >> 24);
    }
    return bytes;
}

// While it lives, a file of this process grows to bytes at most, as on a volume that
// is nearly full: a write beyond fails (EFBIG, its signal ignored).
class FileSizeLimit {
public:
    // SIGXFSZ is ignored while the limit lives, so a write past it fails with EFBIG instead of
    // ending the process. Only the soft limit is lowered, and the old limit and handler are kept
    // for the destructor.
    explicit FileSizeLimit(rlim_t bytes) : handler_(std::signal(SIGXFSZ, SIG_IGN)) {
        ::getrlimit(RLIMIT_FSIZE, &before_);
        rlimit limited = before_;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    // Restores the limit and then the handler, leaving the process as it was before.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, handler_);
    }
    // Not copyable: a copy's destructor would restore the limit and the handler a second time.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    void (*handler_)(int);
    rlimit before_{};
};

class AirportUpdaterTest : public testing_support::UpdaterFixture {
protected:
    // Registered with the fixture's device manager, so updatesInProgress reflects this updater's
    // runs.
    AirportUpdaterTest() { manager.registerUpdater(updater); }

    // A Tavri volume made by the simulator, alone in a folder of its own.
    std::shared_ptr<Device> volume(Airports airports = Airports::None) {
        // A volume of the given Airports state, alone in its own folder, so that a comparison of
        // the parent folder sees only it.
        return madeVolume({.model = "tavriB", .airports = airports});
    }
    // Null when analyse attached no update, or an update of another type.
    std::shared_ptr<AirportUpdate> analysed(const std::shared_ptr<Device>& device) {
        await(updater->analyse(device));
        return std::dynamic_pointer_cast<AirportUpdate>(device->getUpdate(*updater));
    }
    QString onVolume(const Device& device, const QString& name) const {
        // Where name lies in the volume's airport folder; an empty name gives the folder itself.
        return AirportUpdater::_airportPath(device, name);
    }
    // Serves archive with a digest document that matches it.
    void publish(const QByteArray& archive) {
        // The digest is served as the line "<md5>  airports.zip", of which refresh reads the
        // leading digest.
        servers.state().setReply("cache", std::string(sim::MakerPaths::airportArchive),
                                 sim::Reply::file(archive.toStdString(), "application/zip"));
        servers.state().setReply("cache", std::string(sim::MakerPaths::airportDigest),
                                 sim::Reply::text(md5Of(archive).toStdString() + "  airports.zip\n"));
    }
    // The archive the simulator serves by default, rebuilt from its entries to learn its MD5.
    QByteArray servedArchive() { return bytesOf(sim::AirportArchive::zip(servers.state().content()->airportEntries)); }
    // The values the simulated cloud received under UPDATING_AIRFIELDS, in the order sent.
    std::vector<int> reportedValues() { return testing_support::reportedValues(servers.state(), "UPDATING_AIRFIELDS"); }

    std::shared_ptr<AirportUpdater> updater = std::make_shared<AirportUpdater>();
};

TEST_F(AirportUpdaterTest, RefreshTakesTheDigestAtTheStartOfTheChecksum) {
    await(updater->refresh());
    const QString served = md5Of(servedArchive());
    EXPECT_EQ(updater->latestHash, served);
    EXPECT_TRUE(log.contains(QStringLiteral("🔄 Updater for airport refreshed")));

    // The first 32 characters must all be hex digits and are taken in lower case. 31 characters, a
    // non-hex character, or a status outside 2xx make refresh throw.
    const struct {
        sim::Reply reply;
        std::optional<QString> taken;  // absent: the refresh fails and the last digest stays
    } cases[] = {
        {sim::Reply::text("0123456789ABCDEF0123456789abcdef\n"), QStringLiteral("0123456789abcdef0123456789abcdef")},
        {sim::Reply::text("0123456789abcdef0123456789abcde"), std::nullopt},   // 31 characters
        {sim::Reply::text("0123456789abcdef0123456789abcdeg"), std::nullopt},  // not hexadecimal
        {sim::Reply::text("<html>Not found</html>", "text/html", 404), std::nullopt},
        {sim::Reply::text(served.toStdString(), "text/plain", 500), std::nullopt},  // only 2xx counts
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.body + " " + std::to_string(c.reply.status));
        // Each case starts from the served digest, so a failed refresh can be seen to leave it
        // unchanged.
        updater->latestHash = served;
        servers.state().setReply("cache", std::string(sim::MakerPaths::airportDigest), c.reply);
        if (c.taken) {
            await(updater->refresh());
            EXPECT_EQ(updater->latestHash, *c.taken);
        } else {
            EXPECT_THROW(await(updater->refresh()), std::exception);
            EXPECT_EQ(updater->latestHash, served);
        }
    }
}

TEST_F(AirportUpdaterTest, AnalyseComparesTheDeviceDigestWithThePublishedOne) {
    const QString current = md5Of(servedArchive());
    // The volume's digest is compared regardless of case but otherwise exactly: an upper-case copy
    // counts as current, while the same digest followed by a line break does not.
    const struct {
        const char* name;
        Airports airports;
        std::optional<QByteArray> hashFile;  // written over what the volume maker put there
        bool refreshed;
        bool updated;
    } cases[] = {
        {"current hash", Airports::Current, std::nullopt, true, true},
        {"upper-case hash", Airports::None, current.toUpper().toUtf8(), true, true},
        {"hash with a line break", Airports::None, (current + '\n').toUtf8(), true, false},
        {"old hash", Airports::Old, std::nullopt, true, false},
        {"legacy archive", Airports::Legacy, std::nullopt, true, false},
        {"nothing", Airports::None, std::nullopt, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset so each case reads the digest afresh through its own refresh.
        updater->latestHash.reset();
        if (c.refreshed)
            await(updater->refresh());
        const auto device = volume(c.airports);
        if (c.hashFile) {
            QDir().mkpath(onVolume(*device, {}));
            QFile file(onVolume(*device, QStringLiteral("airports.hash")));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(*c.hashFile);
        }
        log.lines.clear();
        const auto update = analysed(device);
        ASSERT_TRUE(update);
        EXPECT_EQ(update->updated.value(), c.updated);
        EXPECT_FALSE(update->progress.value());
        // "Found new airports" is logged exactly when the device is not current.
        EXPECT_EQ(log.contains(QStringLiteral("🔄 Found new airports")), !c.updated);
    }

    // A legacy archive that is the published one is current too.
    await(updater->refresh());
    // A volume with no digest file but an airports.zip holding the served bytes: its MD5 matches,
    // so it counts as current.
    const auto legacy = volume();
    QDir().mkpath(onVolume(*legacy, {}));
    QFile archive(onVolume(*legacy, QStringLiteral("airports.zip")));
    ASSERT_TRUE(archive.open(QIODevice::WriteOnly));
    archive.write(servedArchive());
    archive.close();
    EXPECT_TRUE(analysed(legacy)->updated.value());
}

// Without a published digest read, a device cannot be judged: its row waits, offering
// neither an update that could only fail nor "up-to-date", until a refresh reads one.
TEST_F(AirportUpdaterTest, WithoutAReadDigestNothingIsAttached) {
    // Old airports would need an update, so only the missing digest keeps the update off.
    const auto device = volume(Airports::Old);
    const struct {
        const char* name;
        std::optional<sim::Reply> digest;  // none: the server cannot be reached
    } cases[] = {
        {"no refresh yet", std::nullopt},
        {"empty", sim::Reply::text("")},
        {"not hexadecimal", sim::Reply::text("not a digest, not a digest, not!\n")},
        {"20 MiB", sim::Reply::text(std::string(std::size_t(20) << 20, 'a'))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each served digest makes refresh throw and leaves no digest read; the first case never
        // refreshes at all.
        if (c.digest) {
            servers.state().setReply("cache", std::string(sim::MakerPaths::airportDigest), *c.digest);
            EXPECT_THROW(await(updater->refresh()), std::exception);
        }
        log.lines.clear();
        // No update is attached and the reason is logged, in each case.
        EXPECT_FALSE(analysed(device));
        EXPECT_TRUE(log.contains(QStringLiteral("🔄 Airports of Tavri B not checked: no published digest")));
    }
    // Clearing the reply serves the simulator's own digest again; once it is read, the device is
    // judged out of date.
    servers.state().clearReply("cache", std::string(sim::MakerPaths::airportDigest));
    await(updater->refresh());
    const auto update = analysed(device);
    ASSERT_TRUE(update);
    EXPECT_FALSE(update->updated.value());
}

TEST_F(AirportUpdaterTest, AnUnreadableHashFileFailsTheAnalysis) {
    await(updater->refresh());
    const auto device = volume();
    QDir().mkpath(onVolume(*device, QStringLiteral("airports.hash")));  // a folder in its place
    // Reading a folder as the hash file throws out of analyse, and no update is attached.
    EXPECT_THROW(await(updater->analyse(device)), std::exception);
    EXPECT_FALSE(device->getUpdate(*updater));
}

TEST_F(AirportUpdaterTest, UpdateUnpacksTheArchiveAndRecordsItsDigest) {
    await(updater->refresh());
    const auto device = volume(Airports::Legacy);
    const auto update = analysed(device);
    // Records each progress value the run passes through.
    const testing_support::ProgressSteps steps(update->progress);
    await(updater->update(device));
    // update returns before the run ends, so the loop is turned until the done line is logged.
    ASSERT_TRUE(pumpUntil([&] { return log.contains(QStringLiteral("🔄 Update of airport done")); }));

    const auto content = servers.state().content();
    // Every entry of the served archive lands at its name in the airport folder: folders as
    // folders, files byte for byte.
    for (const auto& entry : content->airportEntries) {
        const QString name = QString::fromStdString(entry.name);
        SCOPED_TRACE(entry.name);
        if (name.endsWith('/'))
            EXPECT_TRUE(QFileInfo(onVolume(*device, name)).isDir());
        else
            EXPECT_EQ(fileAt(onVolume(*device, name)), bytesOf(entry.content));
    }
    EXPECT_EQ(fileAt(onVolume(*device, QStringLiteral("airports.hash"))), md5Of(servedArchive()).toUtf8());
    // The legacy archive is removed once its contents are unpacked.
    EXPECT_FALSE(QFile::exists(onVolume(*device, QStringLiteral("airports.zip"))));
    // Nothing half-written is left beside the files.
    EXPECT_EQ(QDir(onVolume(*device, {})).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("~")),
              QStringList());
    // The update ends current, with its progress cleared and no run in progress for the device.
    EXPECT_TRUE(update->updated.value());
    EXPECT_FALSE(update->progress.value());
    EXPECT_FALSE(manager.updatesInProgress(*device));
    EXPECT_TRUE(log.contains(QStringLiteral("🔄 Updating airport for Tavri B")));

    // Five files of six entries, the folder counted but not written.
    EXPECT_EQ(steps.values, (std::vector<double>{0.0, 1.0 / 6, 2.0 / 6, 3.0 / 6, 4.0 / 6, 5.0 / 6}));
    // The cloud sees the values rise to the last step's; the end step sends none.
    ASSERT_TRUE(pumpUntil([&] {
        // 5/6 of 100 is 83.3, reported as 83: the last file's step is the highest value the cloud
        // gets.
        const auto values = reportedValues();
        return !values.empty() && values.back() == 83;
    }));
    EXPECT_TRUE(testing_support::isRising(reportedValues())) << ::testing::PrintToString(reportedValues());

    // Identified anew, the device is current.
    EXPECT_TRUE(analysed(Device::create(device->type, device->rootPath, QStringLiteral("4711")))->updated.value());
}

TEST_F(AirportUpdaterTest, FoldersAndMacMetadataCountButAreNotWritten) {
    // Ten entries, six of them files to write. The folders, the __MACOSX entry and .DS_Store count
    // in the total but are skipped. Each written file adds 1/10, so the steps run 0.0 to 0.6.
    publish(zipOf({{"a/", ""},
                   {"b/", ""},
                   {"a/1.cup", "1"},
                   {"a/2.cup", "2"},
                   {"b/3.cup", "3"},
                   {"__MACOSX/._a.txt", "x"},
                   {".DS_Store", "x"},
                   {"4.cup", "4"},
                   {"5.cup", "5"},
                   {"6.cup", "6"}}));
    await(updater->refresh());
    const auto device = volume();
    const auto update = analysed(device);
    const testing_support::ProgressSteps steps(update->progress);
    await(updater->update(device));
    // Waits on updated, which turns true only when the run ends.
    ASSERT_TRUE(pumpUntil([&] { return update->updated.value(); }));
    EXPECT_EQ(steps.values, (std::vector<double>{0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6}));
    EXPECT_EQ(fileAt(onVolume(*device, QStringLiteral("b/3.cup"))), "3");
    EXPECT_FALSE(QFile::exists(onVolume(*device, QStringLiteral("__MACOSX"))));
    EXPECT_FALSE(QFile::exists(onVolume(*device, QStringLiteral(".DS_Store"))));
}

TEST_F(AirportUpdaterTest, RefusedArchivesLeaveTheVolumeAsItWas) {
    // The default archive, whose digest the first three cases publish while the archive itself
    // fails.
    const QByteArray good = servedArchive();
    // A failed download or a wrong archive is an error for the entry point's
    // handler; what the program's own bounds refuse is logged by the updater.
    const struct {
        // Cases without a refusal expect update to throw. Cases with one expect the refusal logged
        // and no error reaching the handler.
        const char* name;
        std::function<void()> serve;
        const char* refusal = nullptr;
    } cases[] = {
        {"MD5 not matching",
         [&] {
             // The good archive's digest is published but another archive is served, so the MD5
             // check fails.
             publish(good);
             servers.state().setReply("cache", std::string(sim::MakerPaths::airportArchive),
                                      sim::Reply::file(zipOf({{"airports_world.cup", "other"}}).toStdString()));
         }},
        {"archive answered 404",
         [&] {
             publish(good);
             servers.state().faults().set("cache", std::string(sim::MakerPaths::airportArchive),
                                          sim::Fault::status(404));
         }},
        {"archive answered 500",
         [&] {
             publish(good);
             servers.state().faults().set("cache", std::string(sim::MakerPaths::airportArchive),
                                          sim::Fault::status(500));
         }},
        {"../x",
         [&] {
             // Each of these archives holds a valid entry before the refused one, and the volume
             // must still end as it was.
             publish(zipOf({{"ok.cup", "ok"}, {"../x", "out"}}));
         },
         "The airport archive's entry ../x is a path that climbs out"},
        {"/x",
         [&] {
             publish(zipOf({{"ok.cup", "ok"}, {"/x", "out"}}));
         },
         "The airport archive's entry /x is not a relative path"},
        {"a/../../x",
         [&] {
             publish(zipOf({{"ok.cup", "ok"}, {"a/../../x", "out"}}));
         },
         "The airport archive's entry a/../../x is a path that climbs out"},
        {"symbolic link",
         [&] {
             // The entry Europe carries a symbolic-link mode and /etc as its data.
             publish(zipOf({{"ok.cup", "ok"}}, "Europe"));
         },
         "The airport archive's entry Europe is a symbolic link"},
        {"not a ZIP archive", [&] { publish("PK but not really an archive"); }},
        {"entries declaring 6 GiB",
         [&] {
             const QByteArray small = zipOf({{"a.cup", "a"}, {"b.cup", "b"}});
             // 3u << 30 declares 3 GiB for each of the two entries, 6 GiB in all, past the 1 GiB
             // limit, while each holds one byte.
             publish(declaring(declaring(small, "a.cup", 3u << 30), "b.cup", 3u << 30));
         },
         "The archive's entries declare more than 1073741824 bytes"},
        {"10,001 entries",
         [&] {
             std::vector<std::pair<std::string, std::string>> files;
             // i runs from 0 to 10000, giving 10,001 entries with one folder among them. Only
             // counted with the folder does the total pass 10000, so folders count toward the
             // limit.
             for (int i = 0; i <= 10000; ++i)
                 files.emplace_back(i == 5000 ? std::string("folder/") : "e" + std::to_string(i) + ".cup", "");
             publish(zipOf(files));
         },
         "The archive holds more than 10000 entries"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.serve();
        // Each case refreshes, so the digest it publishes is the one the run checks against.
        await(updater->refresh());
        const auto device = volume(Airports::Legacy);
        const auto update = analysed(device);
        // The whole folder holding the volume is compared, so an entry that climbed out of the
        // airport folder would also show.
        const QString parent = QFileInfo(device->rootPath).path();
        const auto before = treeOf(parent);
        // The run must never hold the loop past the loose bound, even when it fails.
        const testing_support::LoopWatch watch;
        if (c.refusal) {
            const testing_support::CaughtErrors caught;
            const testing_support::LogCapture log;
            await(updater->update(device));
            EXPECT_TRUE(log.contains(QStringLiteral("🔄 Update of airport refused: ") + QString::fromUtf8(c.refusal)))
                << log.lines.join('\n').toStdString();
            EXPECT_EQ(caught.errors, QStringList());
        } else {
            EXPECT_THROW(await(updater->update(device)), std::exception);
        }
        EXPECT_LT(watch.longestHold(), testing_support::looseHold());
        EXPECT_EQ(treeOf(parent), before);
        EXPECT_FALSE(update->progress.value());
        EXPECT_FALSE(update->updated.value());
        EXPECT_FALSE(manager.updatesInProgress(*device));
        // Cleared so that a fault does not carry into the next case.
        servers.state().faults().clear("cache", std::string(sim::MakerPaths::airportArchive));
    }
}

TEST_F(AirportUpdaterTest, ADamagedEntryEndsTheUnpackingWithItsError) {
    // Noise does not compress, so each entry's data runs about 4000 bytes right after its local
    // header.
    const std::string first = noise(4000, 1);
    QByteArray flipped = zipOf({{"first.cup", first}, {"second.cup", noise(4000, 2)}});
    // The first match of second.cup is its local header's name; 200 bytes on lies inside its data.
    // XOR changes that byte, so the entry's checksum fails.
    const qsizetype damaged = flipped.indexOf("second.cup") + 200;
    flipped[damaged] = char(flipped[damaged] ^ 0x55);
    const struct {
        const char* name;
        QByteArray archive;
        QString error;
    } cases[] = {
        {"checksum fails", flipped, QStringLiteral("second.cup")},
        // 16 MiB of zeros in a few KiB, declared as 1,000 bytes: cut off there.
        {"longer than declared",
         declaring(zipOf({{"first.cup", first}, {"second.cup", std::string(16 << 20, '\0')}}), "second.cup", 1000),
         QStringLiteral("second.cup is longer than its archive declares")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        publish(c.archive);
        await(updater->refresh());
        const auto device = volume(Airports::Legacy);
        const auto update = analysed(device);
        testing_support::CaughtErrors caught;
        const testing_support::LoopWatch watch;
        await(updater->update(device));
        // The error reaches the handler asynchronously, so the loop is turned until one is caught.
        ASSERT_TRUE(pumpUntil([&] { return !caught.errors.isEmpty(); }));
        EXPECT_LT(watch.longestHold(), testing_support::looseHold());
        EXPECT_TRUE(caught.errors.first().contains(c.error)) << caught.errors.first().toStdString();
        // Nothing of the set stays, not even a temporary file: the device keeps its archive.
        EXPECT_EQ(QDir(onVolume(*device, {})).entryList(QDir::Files | QDir::Hidden), QStringList{"airports.zip"});
        EXPECT_FALSE(update->updated.value());
        EXPECT_FALSE(update->progress.value());
        EXPECT_FALSE(manager.updatesInProgress(*device));
    }
}

// A set lands whole or not at all: a failure once some of its entries are written
// (the volume fills up, refuses an entry or cannot flush them) takes them off the
// volume, and the device keeps its previous set and digest as they were.
TEST_F(AirportUpdaterTest, AFailedSetLeavesThePreviousOneWhole) {
    // A 2 MiB noise entry, twice the 1 MiB limit of the first case, so the limit is hit partway
    // through the set.
    publish(zipOf({{"airports_world.cup", "new world"},
                   {"Europe/airports_at.cup", noise(2 << 20, 3)},
                   {"readme.txt", "new readme"}}));
    await(updater->refresh());
    // Set up by a case's arrange and reset once its error is caught, so neither the limit nor the
    // held flush reaches the cleanup checks or later cases.
    std::optional<FileSizeLimit> room;
    std::optional<testing_support::HeldFlushes> flushes;
    const struct {
        const char* name;
        std::function<void(const Device& device)> arrange;
        QString error;
    } cases[] = {
        {"the volume fills up", [&](const Device&) { room.emplace(1 << 20); },
         QStringLiteral("airports_at.cup: ") + quenmar::systemErrorText(EFBIG)},
        {"an entry the volume refuses",
         [&](const Device& device) { QDir().mkpath(onVolume(device, QStringLiteral("readme.txt"))); },
         QStringLiteral("Cannot write readme.txt")},
        {"the flush fails",
         [&](const Device&) {
             flushes.emplace(QStringLiteral("Airfields and Airspace"));
             flushes->failWith(EIO);
         },
         QStringLiteral("Cannot flush the volume of")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto device = volume(Airports::Old);
        // Files of the old set are written so that the comparison after the failure covers real
        // content in both the top folder and a subfolder.
        ASSERT_TRUE(testing_support::putFile(onVolume(*device, QStringLiteral("airports_world.cup")), "old world"));
        ASSERT_TRUE(testing_support::putFile(onVolume(*device, QStringLiteral("Europe/airports_at.cup")), "old at"));
        const auto update = analysed(device);
        c.arrange(*device);
        // Taken after arrange, so a folder put in readme.txt's place is part of what must stay.
        const auto before = treeOf(onVolume(*device, {}));
        log.lines.clear();
        const testing_support::CaughtErrors caught;
        await(updater->update(device));
        ASSERT_TRUE(pumpUntil([&] { return !caught.errors.isEmpty(); }));
        room.reset();
        flushes.reset();
        EXPECT_TRUE(caught.errors.first().contains(c.error)) << caught.errors.first().toStdString();
        ASSERT_TRUE(pumpUntil([&] { return !manager.updatesInProgress(*device); }));
        // The airport folder is exactly as before, so entries written before the failure were
        // taken off again.
        EXPECT_EQ(treeOf(onVolume(*device, {})), before);
        EXPECT_FALSE(update->updated.value());
        EXPECT_FALSE(log.contains(QStringLiteral("🔄 Update of airport done")));
    }
}

// However long the device takes to flush the set or its digest, the loop goes on
// meanwhile: no entry takes its name before the whole set is on the device, and the
// run ends only once the digest is.
TEST_F(AirportUpdaterTest, TheSetAndItsDigestAreFlushedOffTheLoopBeforeTheRunEnds) {
    await(updater->refresh());
    // The digest of the older archive, which an Old volume holds until a run completes.
    const QByteArray oldDigest = md5Of(bytesOf(sim::VolumeMaker::olderAirportArchive())).toUtf8();
    // The first pass holds the flush of the set, the second the flush of airports.hash.
    for (const QString& held : {QStringLiteral("Airfields and Airspace"), QStringLiteral("airports.hash")}) {
        SCOPED_TRACE(held.toStdString());
        const auto device = volume(Airports::Old);
        const auto update = analysed(device);
        log.lines.clear();
        testing_support::HeldFlushes flushes(held);
        const testing_support::LoopWatch watch;
        await(updater->update(device));

        ASSERT_TRUE(flushes.turnsWhileWaiting());
        // While the set's flush is held, no entry has its final name. While the digest's flush is
        // held, the set is in place but airports.hash still holds the old digest.
        EXPECT_EQ(QFile::exists(onVolume(*device, QStringLiteral("airports_world.cup"))),
                  held == QStringLiteral("airports.hash"));
        EXPECT_EQ(fileAt(onVolume(*device, QStringLiteral("airports.hash"))), oldDigest);
        EXPECT_TRUE(manager.updatesInProgress(*device));
        EXPECT_FALSE(log.contains(QStringLiteral("🔄 Update of airport done")));
        flushes.release();
        ASSERT_TRUE(pumpUntil([&] { return log.contains(QStringLiteral("🔄 Update of airport done")); }));
        EXPECT_EQ(fileAt(onVolume(*device, QStringLiteral("airports.hash"))), md5Of(servedArchive()).toUtf8());
        EXPECT_TRUE(update->updated.value());
        // No held flush ran on the loop thread.
        EXPECT_EQ(flushes.onLoop(), 0);
        EXPECT_LT(watch.longestHold(), testing_support::looseHold());
    }
}

// An unpack stopped with the program (a kill, a quit, an unplugged device) leaves
// the entries written so far under their staged names: the next analysis takes them
// off the volume, in the set's folders too, and leaves whatever only looks like a
// staged file. The staged entries of a run that goes on meanwhile stay.
TEST_F(AirportUpdaterTest, AnAnalysisRemovesTheStagedEntriesThatNoRunHolds) {
    await(updater->refresh());
    const auto device = volume(Airports::Old);
    const QString folder = onVolume(*device, {});
    // The names the Old volume has before any staged or look-alike file is added.
    const QStringList before = namesIn(folder);
    // Staged names read .<entry name>.<eight lower-case hex digits>~, here one at the top of the
    // set and one in a subfolder.
    for (const char* left : {".airports_world.cup.0badf00d~", "Europe/.airports_at.cup.00c0ffee~"})
        ASSERT_TRUE(testing_support::putFile(onVolume(*device, QString::fromLatin1(left)), "left staged"));
    // Each of these differs from a staged name: no ~, no hex part, upper-case hex. The last two
    // match the pattern but are made below as a symbolic link and a FIFO. Only the first three are
    // regular files.
    const QStringList others{".airports_world.cup.0badf00d", ".airports_world.cup~", "Europe/.notes.0BADF00D~",
                             ".readme.txt.deadbeef~", "Europe/.airports_ch.cup.feedf00d~"};
    for (const QString& name : others.first(3))
        ASSERT_TRUE(testing_support::putFile(onVolume(*device, name), "the user's"));
    const QString outside = folders.filePath(QStringLiteral("outside.cup"));
    ASSERT_TRUE(testing_support::putFile(outside, "outside"));
    // The link points outside the volume, and its target must keep its content.
    ASSERT_TRUE(QFile::link(outside, onVolume(*device, others[3])));
    // A FIFO would block a reader, which is why namesIn opens no file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(onVolume(*device, others[4])).constData(), 0644), 0);

    analysed(device);
    // Europe appears because putFile created it for the staged file, and the folder stays once
    // that file is removed.
    QStringList kept = before + others + QStringList{"Europe"};
    kept.sort();
    EXPECT_EQ(namesIn(folder), kept);
    // The log counts exactly the two staged files removed.
    EXPECT_TRUE(log.contains(QStringLiteral("🔄 Removed 2 staged files left on ") + device->rootPath));
    EXPECT_EQ(fileAt(outside), "outside");

    // The set's flush is held, so the run waits with its entries under staged names.
    testing_support::HeldFlushes flushes(QStringLiteral("Airfields and Airspace"));
    await(updater->update(device));
    ASSERT_TRUE(flushes.turnsWhileWaiting());
    const QStringList running = namesIn(folder);
    // Five names more than before: the run's staged entries, which the analysis below must leave.
    ASSERT_EQ(running.size(), kept.size() + 5);
    // Another pass identifies the volume again while the run waits for the device.
    analysed(Device::create(device->type, device->rootPath, device->serialNumber));
    // A fresh Device for the same root leaves the names unchanged, so the staged files of a live
    // run are not removed.
    EXPECT_EQ(namesIn(folder), running);
    flushes.release();
    ASSERT_TRUE(pumpUntil([&] { return log.contains(QStringLiteral("🔄 Update of airport done")); }));
    // Released, the run completes, and the Europe entry holds the served content.
    EXPECT_EQ(fileAt(onVolume(*device, QStringLiteral("Europe/airports_at.cup"))),
              bytesOf(servers.state().content()->airportEntries[1].content));
}

TEST_F(AirportUpdaterTest, CancelStopsAfterTheEntryInHandAndKeepsThePreviousSet) {
    await(updater->refresh());
    const auto device = volume(Airports::Old);
    const auto update = analysed(device);
    bool cancelled = false;
    // The cancel is spawned from inside a progress change, once a value above zero shows an entry
    // written.
    update->progress.addListener([&] {
        if (update->progress.value() > 0.0)  // the first entry is written
            toolkit::spawn(cancelOf(update, cancelled));
    });
    await(updater->update(device));
    // Turns the loop until the cancel task has finished.
    ASSERT_TRUE(pumpUntil([&] { return cancelled; }));

    // The first file, written when the cancel came, went with its set.
    EXPECT_EQ(QDir(onVolume(*device, {})).entryList(QDir::Files | QDir::Hidden), QStringList{"airports.hash"});
    EXPECT_EQ(QDir(onVolume(*device, QStringLiteral("Europe"))).entryList(QDir::Files | QDir::Hidden), QStringList());
    // airports.hash still holds the older archive's digest, so the volume keeps its previous set.
    EXPECT_EQ(fileAt(onVolume(*device, QStringLiteral("airports.hash"))),
              md5Of(bytesOf(sim::VolumeMaker::olderAirportArchive())).toUtf8());
    EXPECT_FALSE(update->updated.value());
    EXPECT_FALSE(update->progress.value());
    EXPECT_FALSE(manager.updatesInProgress(*device));
    EXPECT_FALSE(log.contains(QStringLiteral("🔄 Update of airport done")));
}

}  // namespace
