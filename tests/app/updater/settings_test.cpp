#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "toolkit/error_zone.h"
#include "updater/settings.h"

using quenmar::Settings;

namespace {

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class SettingsFile : public ::testing::Test {
protected:
    void write(const QByteArray& bytes) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }

    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("settings.json"));
};

TEST_F(SettingsFile, ReadsWhatItCanAndDefaultsTheRest) {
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
    const auto json = Settings::_jsonFromFile(file);
    EXPECT_TRUE(json.is_object());
    EXPECT_TRUE(json.empty());
}

TEST_F(SettingsFile, EachChangeRewritesTheWholeFileThenCallsOnChange) {
    write(R"({"auto_update":true, "extra": 1})");
    const auto settings = Settings::fromFile(file);
    QList<QByteArray> seenByOnChange;
    QList<QByteArray> seenByLaterListener;
    settings->onChange = [&] { seenByOnChange.append(readFile(file)); };
    settings->runOnStartup.addListener([&] { seenByLaterListener.append(readFile(file)); });

    settings->autoUpdate.setValue(true);  // no change, nothing written
    EXPECT_EQ(readFile(file), R"({"auto_update":true, "extra": 1})");
    EXPECT_TRUE(seenByOnChange.isEmpty());

    settings->autoUpdate.setValue(false);
    const QByteArray first = R"({"run_on_startup":true,"auto_update":false,"language":"en"})";
    EXPECT_EQ(readFile(file), first);

    settings->runOnStartup.setValue(false);
    const QByteArray second = R"({"run_on_startup":false,"auto_update":false,"language":"en"})";
    EXPECT_EQ(seenByOnChange, (QList<QByteArray>{first, second}));
    EXPECT_EQ(seenByLaterListener, QList<QByteArray>{second});

    settings->language.setValue(QStringLiteral("fr"));
    EXPECT_EQ(readFile(file), R"({"run_on_startup":false,"auto_update":false,"language":"fr"})");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"settings.json"});
}

TEST_F(SettingsFile, ALinkInPlaceOfTheFileIsReplacedNeverWrittenThrough) {
    const QString target = dir.filePath(QStringLiteral("elsewhere.json"));
    {
        QFile out(target);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(R"({"auto_update":false})");
    }
    ASSERT_TRUE(QFile::link(target, file));
    const auto settings = Settings::fromFile(file);
    EXPECT_TRUE(settings->autoUpdate.value());  // a link is not read either
    settings->language.setValue(QStringLiteral("de"));
    EXPECT_EQ(readFile(target), R"({"auto_update":false})");
    EXPECT_FALSE(QFileInfo(file).isSymLink());
    EXPECT_EQ(readFile(file), R"({"run_on_startup":true,"auto_update":true,"language":"de"})");
}

TEST_F(SettingsFile, FailedSaveReachesTheErrorZone) {
    QStringList errors;
    toolkit::setErrorHandler([&](const QString& error, const QString&) { errors.append(error); });
    const auto settings = Settings::fromFile(dir.filePath(QStringLiteral("missing/settings.json")));
    int changes = 0;
    settings->onChange = [&] { ++changes; };
    settings->autoUpdate.setValue(false);
    toolkit::setErrorHandler(nullptr);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("missing/settings.json"))) << errors[0].toStdString();
    EXPECT_EQ(changes, 0);
}

}  // namespace
