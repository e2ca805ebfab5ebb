/*
 * Tests Settings against a real file in a temporary folder. fromFile reads what it can, defaults
 * the rest and never writes. Every change notifies onChange and rewrites the whole file off the
 * event loop. Later tests hold the flush or the pool to show that writes keep their order, never
 * block the loop and reach the file before the process ends. Others cover a file that is a link, a
 * change that cannot be stored, and a damaged file, which is kept aside.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include "support/held_flushes.h"
#include "support/held_pool.h"
#include "support/log_capture.h"
#include "support/pump.h"
#include "toolkit/error_zone.h"
#include "updater/settings.h"
#include "utils/process_exit.h"

using quenmar::ordered_json;
using quenmar::Settings;

namespace {

// A file that is missing or cannot be opened reads as empty bytes, the same as an empty file.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each test gets its own QTemporaryDir, removed with the fixture; the settings file inside it does
// not exist until a test writes it.
class SettingsFile : public ::testing::Test {
protected:
    // Writes the bytes as the whole file; the QFile closes when it goes out of scope, so the bytes
    // are on disk before the next statement.
    void write(const QByteArray& bytes) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    // Whether the file comes to hold content: it is written off the loop.
    bool comesToHold(const QByteArray& content) const {
        // Turns the loop until the whole file equals content, giving up when pumpUntil does.
        return testing_support::pumpUntil([&] { return readFile(file) == content; });
    }

    QTemporaryDir dir;
    // Declared after dir, and members are built in declaration order, so the folder exists when
    // its path is taken.
    QString file = dir.filePath(QStringLiteral("settings.json"));
};

TEST_F(SettingsFile, ReadsWhatItCanAndDefaultsTheRest) {
    // In "wrong types", a number for language is read as its text "7", while the wrong-typed
    // booleans fall back to true. In "not UTF-8", one invalid byte defaults every key, including
    // the well-formed auto_update.
    const struct {
        const char* name;
        std::optional<QByteArray> content;
        bool runOnStartup;
        bool autoUpdate;
        const char* language;
    } cases[] = {
        {"missing", std::nullopt, true, true, "en"},
        {"all set", R"({"run_on_startup":false,"auto_update":false,"language":"de"})", false, false, "de"},
        {"one key", R"({"auto_update": false})", true, false, "en"},
        {"nulls", R"({"run_on_startup":null,"auto_update":null,"language":null})", true, true, "en"},
        {"wrong types", R"({"run_on_startup":"no","auto_update":0,"language":7})", true, true, "7"},
        {"a list", R"([false, false])", true, true, "en"},
        {"not JSON", "run_on_startup = false", true, true, "en"},
        {"not UTF-8", "{\"auto_update\":false,\"language\":\"d\xe9\"}", true, true, "en"},
        {"empty", "", true, true, "en"},
    };
    // Each case removes the file first and writes it only when content is given, so no case reads
    // what the previous one left.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(file);
        if (c.content)
            write(*c.content);
        const auto settings = Settings::fromFile(file);
        EXPECT_EQ(settings->runOnStartup.value(), c.runOnStartup);
        EXPECT_EQ(settings->autoUpdate.value(), c.autoUpdate);
        EXPECT_EQ(settings->language.value(), QString::fromUtf8(c.language));
        // Loading never writes: a missing file stays missing, a damaged one stays as it was.
        EXPECT_EQ(QFile::exists(file), c.content.has_value());
        if (c.content) {
            EXPECT_EQ(readFile(file), *c.content);
        }
    }
}

TEST_F(SettingsFile, UnreadableFileGivesDefaults) {
    QDir().mkpath(file);  // a folder where the file should be
    // A folder at the file's path cannot be read as a file, so _jsonFromFile gives an empty JSON
    // object, from which each setting takes its default.
    const auto json = Settings::_jsonFromFile(file);
    EXPECT_TRUE(json.is_object());
    EXPECT_TRUE(json.empty());
}

// The page shows a change at once; the file follows.
TEST_F(SettingsFile, EachChangeCallsOnChangeAndRewritesTheWholeFile) {
    write(R"({"auto_update":true, "extra": 1})");
    const auto settings = Settings::fromFile(file);
    QList<QByteArray> seenByOnChange;
    QList<QByteArray> seenByLaterListener;
    // Both observers serialise the settings when they run, so each list records the values as they
    // stood when it fired.
    const auto values = [&] { return QByteArray::fromStdString(settings->toJson().dump()); };
    settings->onChange = [&] { seenByOnChange.append(values()); };
    // Attached to runOnStartup only, so it fires for the run_on_startup change and not for the
    // auto_update ones.
    settings->runOnStartup.addListener([&] { seenByLaterListener.append(values()); });

    settings->autoUpdate.setValue(true);  // no change, nothing written
    EXPECT_EQ(readFile(file), R"({"auto_update":true, "extra": 1})");
    EXPECT_TRUE(seenByOnChange.isEmpty());

    settings->autoUpdate.setValue(false);
    // The first rewrite drops the unknown extra key, fills in the default language and writes
    // compact JSON in the order run_on_startup, auto_update, language.
    const QByteArray first = R"({"run_on_startup":true,"auto_update":false,"language":"en"})";
    EXPECT_TRUE(comesToHold(first)) << readFile(file).toStdString();

    settings->runOnStartup.setValue(false);
    const QByteArray second = R"({"run_on_startup":false,"auto_update":false,"language":"en"})";
    // onChange fired once per real change, each time seeing the new values; the earlier setValue
    // with an unchanged value did not call it.
    EXPECT_EQ(seenByOnChange, (QList<QByteArray>{first, second}));
    EXPECT_EQ(seenByLaterListener, QList<QByteArray>{second});
    EXPECT_TRUE(comesToHold(second)) << readFile(file).toStdString();

    settings->language.setValue(QStringLiteral("fr"));
    EXPECT_TRUE(comesToHold(R"({"run_on_startup":false,"auto_update":false,"language":"fr"})"))
        << readFile(file).toStdString();
    // Only settings.json is in the folder, hidden files included, so no temporary file of a
    // rewrite stays beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"settings.json"});
}

// A write waits on the pool, never on the loop: a slow disk's flush holds nothing, a
// change made meanwhile follows it (never overwritten by it), and what the settings hold
// is in the file when the process ends, also while the pool has not come to it.
TEST_F(SettingsFile, ChangesAreWrittenOffTheLoopInOrderAndBeforeTheProcessEnds) {
    write(R"({"auto_update":true})");
    const auto settings = Settings::fromFile(file);
    std::vector<int> exits;
    // The hook records the exit code so that exitProcess returns and the test goes on; the scope
    // guard removes the hook however the test ends.
    quenmar::setExitHook([&exits](int code) { exits.push_back(code); });
    const auto restore = qScopeGuard([] { quenmar::setExitHook(nullptr); });

    // Holds the flush of settings.json until release(). The run_on_startup write waits there while
    // turnsWhileWaiting confirms the loop keeps turning.
    testing_support::HeldFlushes held(QStringLiteral("settings.json"));
    settings->runOnStartup.setValue(false);
    EXPECT_TRUE(held.turnsWhileWaiting());
    // Made while the first write is held, so the final file must hold both changes; the later
    // write comes after the held one instead of being overwritten by it.
    settings->language.setValue(QStringLiteral("fr"));
    held.release();
    EXPECT_TRUE(comesToHold(R"({"run_on_startup":false,"auto_update":true,"language":"fr"})"))
        << readFile(file).toStdString();
    // No flush of the file ran on the loop thread.
    EXPECT_EQ(held.onLoop(), 0);

    {
        // While the pool is held it cannot write the change, yet once exitProcess returns the file
        // already holds it.
        const testing_support::HeldPool pool;
        settings->autoUpdate.setValue(false);
        quenmar::exitProcess(0);
        EXPECT_EQ(readFile(file), R"({"run_on_startup":false,"auto_update":false,"language":"fr"})");
    }
    // The hook saw exactly one exit, with code 0.
    EXPECT_EQ(exits, std::vector<int>{0});
    // The pool's write, let go now, finds the file ahead of it.
    settings->runOnStartup.setValue(true);
    // The newest change ends up in the file, after the pool's stale write has run.
    EXPECT_TRUE(comesToHold(R"({"run_on_startup":true,"auto_update":false,"language":"fr"})"))
        << readFile(file).toStdString();
}

TEST_F(SettingsFile, ALinkInPlaceOfTheFileIsReplacedNeverWrittenThrough) {
    const QString target = dir.filePath(QStringLiteral("elsewhere.json"));
    {
        QFile out(target);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(R"({"auto_update":false})");
    }
    // settings.json becomes a symbolic link to a file holding auto_update false.
    ASSERT_TRUE(QFile::link(target, file));
    const auto settings = Settings::fromFile(file);
    EXPECT_TRUE(settings->autoUpdate.value());  // a link is not read either
    settings->language.setValue(QStringLiteral("de"));
    // The write puts a regular file in the link's place: the target keeps its bytes and the path
    // is no longer a link.
    EXPECT_TRUE(comesToHold(R"({"run_on_startup":true,"auto_update":true,"language":"de"})"));
    EXPECT_EQ(readFile(target), R"({"auto_update":false})");
    EXPECT_FALSE(QFileInfo(file).isSymLink());
}

TEST_F(SettingsFile, AChangeThatCannotBeStoredIsTurnedBackAndLogged) {
    testing_support::LogCapture log;
    QStringList errors;
    // Errors reaching the error handler are collected; a setting that cannot be stored is only
    // logged, so the list must stay empty.
    toolkit::setErrorHandler([&](const QString& error, const QString&) { errors.append(error); });
    // In "folder missing", the file's folder does not exist, so no file can be made. In "past its
    // cap", a language of 1 << 20 = 1,048,576 characters makes the JSON pass the 1 MiB cap even
    // before its other keys.
    const struct {
        const char* name;
        QString file;
        std::function<void(Settings&)> change;
        QString why;
    } cases[] = {
        {"folder missing", dir.filePath(QStringLiteral("missing/settings.json")),
         [](Settings& settings) { settings.autoUpdate.setValue(false); }, QStringLiteral("missing/settings.json")},
        {"past its cap", file,
         [](Settings& settings) { settings.language.setValue(QString(1 << 20, QLatin1Char('x'))); },
         QStringLiteral("bytes would pass its cap of 1 MiB")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.lines.clear();
        const auto settings = Settings::fromFile(c.file);
        QList<ordered_json> seenByOnChange;
        settings->onChange = [&] { seenByOnChange.append(settings->toJson()); };
        c.change(*settings);
        // The failure line arrives asynchronously, so the loop is turned until the log holds
        // something.
        ASSERT_TRUE(testing_support::pumpUntil([&] { return !log.lines.isEmpty(); }));
        // Neither case had a file to read, so after the turn back every setting holds its default.
        const ordered_json stored = {{"run_on_startup", true}, {"auto_update", true}, {"language", "en"}};
        EXPECT_EQ(settings->toJson(), stored);
        // The change, and then its turning back.
        ASSERT_EQ(seenByOnChange.size(), 2);
        EXPECT_NE(seenByOnChange.front(), stored);
        EXPECT_EQ(seenByOnChange.back(), stored);
        // Neither case leaves a file at its path.
        EXPECT_FALSE(QFile::exists(c.file));
        ASSERT_EQ(log.lines.size(), 1);
        EXPECT_TRUE(log.lines[0].startsWith(QStringLiteral("🔄 Setting not stored, so turned back: ")));
        EXPECT_TRUE(log.lines[0].contains(c.why)) << log.lines[0].toStdString();
    }
    // Unset before the final check, so the handler does not outlive the list its lambda captured.
    toolkit::setErrorHandler(nullptr);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(SettingsFile, ADamagedFileIsKeptAsideWhenTheFirstChangeReplacesIt) {
    testing_support::LogCapture log;
    // "past its cap" is valid JSON, {} followed by 1 MiB of spaces, yet over the cap, so it counts
    // as damaged. Only the whole file is replaced without a copy being kept.
    const struct {
        const char* name;
        QByteArray content;
        bool damaged;
    } cases[] = {
        {"not JSON", "run_on_startup = false", true},
        {"a list", "[false, false]", true},
        {"past its cap", "{}" + QByteArray(1 << 20, ' '), true},
        {"whole", R"({"auto_update":true})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.lines.clear();
        // Removes the copy kept by the previous case, so each case's existence check sees only its
        // own.
        QFile::remove(file + ".damaged");
        write(c.content);
        const auto settings = Settings::fromFile(file);
        // Two changes are made, but the damaged file must be kept aside only once: the second
        // rewrite leaves the kept copy untouched.
        settings->autoUpdate.setValue(false);
        settings->runOnStartup.setValue(false);
        EXPECT_TRUE(comesToHold(R"({"run_on_startup":false,"auto_update":false,"language":"en"})"))
            << readFile(file).toStdString();
        EXPECT_EQ(QFile::exists(file + ".damaged"), c.damaged);
        if (c.damaged) {
            // Whole, and not printed: one case fills its cap.
            EXPECT_TRUE(readFile(file + ".damaged") == c.content);
            // The kept-aside line names the file's full path; it is awaited by turning the loop
            // rather than checked at once.
            const QString keptAside = QStringLiteral("🔄 %1 was damaged: kept as settings.json.damaged").arg(file);
            EXPECT_TRUE(testing_support::pumpUntil([&] { return log.contains(keptAside); }));
        }
    }
}

}  // namespace
