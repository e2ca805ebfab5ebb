/*
 * Tests for ServerConfig::load, with QUENMAR_SERVERS naming a file in a temporary folder, on a
 * simulated Linux platform with no servers.json in its data folder. Each member of a JSON object
 * is checked on its own; a bad one keeps its built-in value and adds a problem, which is also
 * printed to standard error. A file that is no object is ignored whole. The ca_certificate member
 * names an authority file that is read only when it is a regular file within its cap. Each fixture
 * restores the variable, the current configuration and the platform.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "sim/certificate_authority.h"
#include "support/loop_watch.h"
#include "toolkit/simulated_platform.h"
#include "utils/record_file.h"
#include "utils/server_config.h"

using quenmar::ServerConfig;

namespace {

// Loads with QUENMAR_SERVERS naming a file of the given text (none when null),
// on a platform whose data folder holds no servers.json.
class ServerConfigLoad : public ::testing::Test {
protected:
    // Nothing writes a servers.json into this data folder, so the optional file there is absent.
    ServerConfigLoad() {
        auto platform = std::make_shared<toolkit::SimulatedPlatform>(toolkit::OperatingSystem::Linux);
        platform->supportPath = folder.filePath(QStringLiteral("data"));
        toolkit::Platform::setCurrent(platform);
    }
    // Undoes what the constructor and the tests change: the environment variable, the global
    // configuration and the platform.
    ~ServerConfigLoad() override {
        qunsetenv("QUENMAR_SERVERS");
        ServerConfig::setCurrent(previous);
        toolkit::Platform::setCurrent(nullptr);
    }
    void load(const QString& path, const QByteArray& text) {
        // A null text writes nothing, so the named path can be left missing; an empty but non-null
        // text writes an empty file.
        if (!text.isNull()) {
            ASSERT_TRUE(write(path, text));
        }
        qputenv("QUENMAR_SERVERS", QFile::encodeName(path));
        ServerConfig::load();
    }

    static bool write(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    QTemporaryDir folder;
    QString file = folder.filePath(QStringLiteral("servers.json"));
    const ServerConfig previous = ServerConfig::current();
    const ServerConfig builtIn = ServerConfig::builtIn();
};

TEST_F(ServerConfigLoad, AMemberOfTheWrongTypeIsSkippedAlone) {
    ::testing::internal::CaptureStderr();
    // web_url is a number, mail_iv is too short and notam_key is null, so all three keep their
    // built-in values; cache_url is still taken.
    load(file, R"({"web_url": 5, "cache_url": "https://cache.example", "mail_iv": "00ff", "notam_key": null})");
    const std::string printed = ::testing::internal::GetCapturedStderr();
    const ServerConfig& loaded = ServerConfig::current();
    EXPECT_EQ(loaded.cacheUrl, QStringLiteral("https://cache.example"));
    EXPECT_EQ(loaded.webUrl, builtIn.webUrl);
    EXPECT_EQ(loaded.mailIv, builtIn.mailIv);
    EXPECT_EQ(loaded.notamKey, builtIn.notamKey);
    const QStringList problems = ServerConfig::loadProblems();
    // One problem for each bad member, web_url first and mail_iv last; standard error holds
    // exactly these lines.
    ASSERT_EQ(problems.size(), 3);
    EXPECT_EQ(problems[0], QStringLiteral("Server configuration %1: member \"web_url\" skipped: not a text").arg(file));
    EXPECT_TRUE(problems[2].endsWith(QStringLiteral("member \"mail_iv\" skipped: not 16 bytes in hexadecimal")));
    EXPECT_EQ(QString::fromStdString(printed), problems.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

TEST_F(ServerConfigLoad, AFileThatIsNoObjectIsIgnoredWholeAndAMissingNamedFileIsReported) {
    ::testing::internal::CaptureStderr();
    // An array, truncated JSON and an empty file each give the same single problem and leave the
    // built-in web address.
    for (const char* text : {"[\"https://web.example\"]", "{\"web_url\": ", ""}) {
        SCOPED_TRACE(text);
        load(file, text);
        EXPECT_EQ(ServerConfig::current().webUrl, builtIn.webUrl);
        EXPECT_EQ(ServerConfig::loadProblems(),
                  QStringList{QStringLiteral("Ignoring the server configuration %1: not a JSON object").arg(file)});
    }
    const QString missing = folder.filePath(QStringLiteral("missing.json"));
    // A null text writes nothing, so the named file is missing and its absence is reported.
    load(missing, QByteArray());
    EXPECT_EQ(ServerConfig::loadProblems(),
              QStringList{
                  QStringLiteral("The server configuration %1 named by QUENMAR_SERVERS does not exist").arg(missing)});
    // The file in the data folder is optional.
    qunsetenv("QUENMAR_SERVERS");
    // Without the variable, only the data-folder file is tried, and its absence is no problem.
    ServerConfig::load();
    EXPECT_TRUE(ServerConfig::loadProblems().isEmpty());
    ::testing::internal::GetCapturedStderr();
}

// The authority servers.json names is local input like the records: only a regular
// file within its cap is read, off the loop with the configuration; anything else is
// refused at once with a problem for the log, and nothing is trusted.
TEST_F(ServerConfigLoad, TheNamedAuthorityIsTrustedOnlyFromARegularFileWithinItsCap) {
    // The PEM certificate of a newly made authority, used as the intact content.
    const QByteArray pem = QByteArray::fromStdString(quenmar::sim::CertificateAuthority().identity().certificatePem());
    const QString refused =
        QStringLiteral("Ignoring the certificate authority %1: not a regular file of at most 1048576 bytes");
    const struct {
        const char* name;
        std::function<bool(const QString& path)> plant;
        QString problem;
    } cases[] = {
        {"intact", [&](const QString& path) { return write(path, pem); }, {}},
        {"missing", [](const QString&) { return true; }, QStringLiteral("The certificate authority %1 does not exist")},
        {"no certificate in it", [](const QString& path) { return write(path, "-----BEGIN CERTIFICATE-----\n"); },
         QStringLiteral("No certificate authority could be read from %1")},
        {"just over its cap",
         [&](const QString& path) {
             QFile file(path);
             return write(path, pem) && file.resize(quenmar::record_caps::authority + 1);
         },
         refused},
        {"a FIFO", [](const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; },
         refused},
        {"a link to an intact authority",
         [&](const QString& path) { return write(path + ".target", pem) && QFile::link(path + ".target", path); },
         refused},
        {"a 1 GiB sparse file",
         [](const QString& path) {
             QFile file(path);
             return file.open(QIODevice::WriteOnly) && file.resize(qint64(1) << 30);
         },
         refused},
        {"a folder", [](const QString& path) { return QDir().mkdir(path); }, refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir place;
        const QString authority = QDir(place.path()).filePath(QStringLiteral("authority.pem"));
        ASSERT_TRUE(c.plant(authority));
        // The watch checks that the authority's checks hold the loop for less than the loose
        // limit.
        const testing_support::LoopWatch watch;
        ::testing::internal::CaptureStderr();
        load(file, QStringLiteral(R"({"ca_certificate": "%1"})").arg(authority).toUtf8());
        ::testing::internal::GetCapturedStderr();
        EXPECT_LT(watch.longestHold(), testing_support::looseHold());
        // The path is kept in the configuration whatever happened; only authority() shows whether
        // it was read.
        EXPECT_EQ(ServerConfig::current().caCertificate, authority);
        EXPECT_EQ(ServerConfig::authority(),
                  c.problem.isEmpty() ? QSslCertificate::fromData(pem, QSsl::Pem) : QList<QSslCertificate>());
        EXPECT_EQ(ServerConfig::loadProblems(),
                  c.problem.isEmpty() ? QStringList() : QStringList{c.problem.arg(authority)});
    }
}

}  // namespace
