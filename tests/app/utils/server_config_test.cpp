#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "toolkit/simulated_platform.h"
#include "utils/server_config.h"

using quenmar::ServerConfig;

namespace {

// Loads with QUENMAR_SERVERS naming a file of the given text (none when null),
// on a platform whose data folder holds no servers.json.
class ServerConfigLoad : public ::testing::Test {
protected:
    ServerConfigLoad() {
        auto platform = std::make_shared<toolkit::SimulatedPlatform>(toolkit::OperatingSystem::Linux);
        platform->supportPath = folder.filePath(QStringLiteral("data"));
        toolkit::Platform::setCurrent(platform);
    }
    ~ServerConfigLoad() override {
        qunsetenv("QUENMAR_SERVERS");
        ServerConfig::setCurrent(previous);
        toolkit::Platform::setCurrent(nullptr);
    }
    void load(const QString& path, const char* text) {
        if (text) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(text);
        }
        qputenv("QUENMAR_SERVERS", QFile::encodeName(path));
        ServerConfig::load();
    }

    QTemporaryDir folder;
    QString file = folder.filePath(QStringLiteral("servers.json"));
    const ServerConfig previous = ServerConfig::current();
    const ServerConfig builtIn = ServerConfig::builtIn();
};

TEST_F(ServerConfigLoad, AMemberOfTheWrongTypeIsSkippedAlone) {
    ::testing::internal::CaptureStderr();
    load(file, R"({"web_url": 5, "cache_url": "https://cache.example", "mail_iv": "00ff", "notam_key": null})");
    const std::string printed = ::testing::internal::GetCapturedStderr();
    const ServerConfig& loaded = ServerConfig::current();
    EXPECT_EQ(loaded.cacheUrl, QStringLiteral("https://cache.example"));
    EXPECT_EQ(loaded.webUrl, builtIn.webUrl);
    EXPECT_EQ(loaded.mailIv, builtIn.mailIv);
    EXPECT_EQ(loaded.notamKey, builtIn.notamKey);
    const QStringList problems = ServerConfig::loadProblems();
    ASSERT_EQ(problems.size(), 3);
    EXPECT_EQ(problems[0], QStringLiteral("Server configuration %1: member \"web_url\" skipped: not a text").arg(file));
    EXPECT_TRUE(problems[2].endsWith(QStringLiteral("member \"mail_iv\" skipped: not 16 bytes in hexadecimal")));
    EXPECT_EQ(QString::fromStdString(printed), problems.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

TEST_F(ServerConfigLoad, AFileThatIsNoObjectIsIgnoredWholeAndAMissingNamedFileIsReported) {
    ::testing::internal::CaptureStderr();
    for (const char* text : {"[\"https://web.example\"]", "{\"web_url\": ", ""}) {
        SCOPED_TRACE(text);
        load(file, text);
        EXPECT_EQ(ServerConfig::current().webUrl, builtIn.webUrl);
        EXPECT_EQ(ServerConfig::loadProblems(),
                  QStringList{QStringLiteral("Ignoring the server configuration %1: not a JSON object").arg(file)});
    }
    const QString missing = folder.filePath(QStringLiteral("missing.json"));
    load(missing, nullptr);
    EXPECT_EQ(ServerConfig::loadProblems(),
              QStringList{
                  QStringLiteral("The server configuration %1 named by QUENMAR_SERVERS does not exist").arg(missing)});
    // The file in the data folder is optional.
    qunsetenv("QUENMAR_SERVERS");
    ServerConfig::load();
    EXPECT_TRUE(ServerConfig::loadProblems().isEmpty());
    ::testing::internal::GetCapturedStderr();
}

}  // namespace
