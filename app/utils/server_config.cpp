/*
 * Holds the process-wide server configuration in function-local statics that start from built-in
 * values. read() lays a JSON file over a fresh built-in copy, then reads the certificate authority
 * file that the result names, collecting every problem on the way. install() keeps those problems
 * and swaps in the configuration and certificates through use(). read() touches none of the
 * statics, so only install(), setCurrent() and load() change shared state.
 */
#include "utils/server_config.h"

#include <QDir>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <cstdio>

#include "toolkit/platform.h"
#include "utils/json_reader.h"
#include "utils/record_file.h"
#include "utils/volume_file.h"

namespace quenmar {

namespace {

// A function-local static, so current() already returns the built-in values when it is called
// before any install.
ServerConfig& installed() {
    static ServerConfig config = ServerConfig::builtIn();
    return config;
}

QStringList& problemsOfLoad() {
    static QStringList problems;
    return problems;
}

QList<QSslCertificate>& installedAuthority() {
    static QList<QSslCertificate> certificates;
    return certificates;
}

// The file is local input like the records: read through the same door, within its cap.
QList<QSslCertificate> readAuthority(const QString& path, QStringList& problems) {
    // An empty path means no extra authority is named, which is not a problem.
    if (path.isEmpty())
        return {};
    // The read is capped, and its status tells a missing path apart from one that is not a regular
    // file or is over the cap.
    const VolumeFileContent file = readVolumeFile(path, record_caps::authority);
    if (file.status == VolumeFileContent::Status::missing) {
        problems.append(QStringLiteral("The certificate authority %1 does not exist").arg(path));
        return {};
    }
    if (file.status == VolumeFileContent::Status::unreadable) {
        problems.append(QStringLiteral("Ignoring the certificate authority %1: not a regular file of at most %2 bytes")
                            .arg(path, QString::number(record_caps::authority)));
        return {};
    }
    // A PEM file may hold several certificates, and each one parsed is kept. When none parse, the
    // problem is noted and the empty list is returned, so no authority is added.
    QList<QSslCertificate> certificates = QSslCertificate::fromData(file.bytes, QSsl::Pem);
    if (certificates.isEmpty())
        problems.append(QStringLiteral("No certificate authority could be read from %1").arg(path));
    return certificates;
}

// Replaces both statics, but the certificates are added to the current TLS defaults, so
// certificates added by an earlier call stay in them.
void use(const ServerConfig& config, QList<QSslCertificate> authority) {
    installed() = config;
    installedAuthority() = std::move(authority);
    if (installedAuthority().isEmpty())
        return;
    auto ssl = QSslConfiguration::defaultConfiguration();
    ssl.addCaCertificates(installedAuthority());
    QSslConfiguration::setDefaultConfiguration(ssl);
}

}  // namespace

// Every member except caCertificate gets a built-in value, and an empty caCertificate means no
// extra authority.
ServerConfig ServerConfig::builtIn() {
    ServerConfig config;
    config.downloadUrl = QStringLiteral("https://download.quenmar.aero");
    config.cacheUrl = QStringLiteral("https://cache.quenmar.aero");
    config.webUrl = QStringLiteral("https://www.quenmar.aero");
    config.helpUrl = QStringLiteral("https://help.quenmar.aero");
    config.cloudAccountUrl = QStringLiteral("https://account.kivara.cloud");
    config.cloudApiUrl = QStringLiteral("https://api.kivara.cloud");
    config.cloudFlightsUrl = QStringLiteral("https://flights.kivara.cloud");
    config.cloudFrontendUrl = QStringLiteral("https://my.kivara.cloud");
    config.cloudStatusUrl = QStringLiteral("https://status.kivara.cloud");
    config.notamUrl = QStringLiteral("https://notam.pfms.aero");
    config.cloudGrantType = QStringLiteral("https://api.kivara.cloud/grants/device");
    config.cloudClientId = QStringLiteral("u8jzPde0IgxLd6GncfBAepfJBd0Kh8oOOL8");
    config.cloudClientSecret = QStringLiteral("dKLturpI5wrCeGiPbH7KwnNFHbueDKtNlTeFVTBIfWP1XcosAlPSaqDbTC7iMLlU");
    config.hashidsSalt = QStringLiteral("ehGAkWvj7FAc9QeWJKY4");
    config.hashidsMinLength = QStringLiteral("10");
    config.hashidsAlphabet = QStringLiteral("O8BlXaWVHRN7qJnAiIoYcpzmGxTj4gU3hk29b5ysCKPtd1Q6ErfeDZLFMwSvu0");
    config.notamKey = QStringLiteral("aF1LlqsajAIxNKu8iS2G");
    config.mailKey = QStringLiteral("8NPRVdD53X83RZJzzzzgEOzdmenCkhvM");
    config.mailIv = QByteArray::fromHex("13043b026c48bbf33feff9243a8f506b");
    return config;
}

bool ServerConfig::applyJson(const QByteArray& json, QStringList* problems) {
    const std::optional<ordered_json> parsed = readJson(json);
    // Text that fails to parse, or that parses to an array or a scalar, returns here before any
    // member is touched.
    if (!parsed || !parsed->is_object())
        return false;
    const ordered_json& document = *parsed;
    const auto skip = [problems](const char* key, const char* expected) {
        if (problems)
            problems->append(
                QStringLiteral("member \"%1\" skipped: not %2").arg(QLatin1String(key), QLatin1String(expected)));
    };
    // Maps each JSON key to the text member it sets, so a new text member is read once it has a
    // row here. mail_iv is handled apart because it is bytes decoded from hexadecimal.
    const std::pair<const char*, QString ServerConfig::*> texts[] = {
        {"download_url", &ServerConfig::downloadUrl},
        {"cache_url", &ServerConfig::cacheUrl},
        {"web_url", &ServerConfig::webUrl},
        {"help_url", &ServerConfig::helpUrl},
        {"cloud_account_url", &ServerConfig::cloudAccountUrl},
        {"cloud_api_url", &ServerConfig::cloudApiUrl},
        {"cloud_flights_url", &ServerConfig::cloudFlightsUrl},
        {"cloud_frontend_url", &ServerConfig::cloudFrontendUrl},
        {"cloud_status_url", &ServerConfig::cloudStatusUrl},
        {"notam_url", &ServerConfig::notamUrl},
        {"cloud_grant_type", &ServerConfig::cloudGrantType},
        {"cloud_client_id", &ServerConfig::cloudClientId},
        {"cloud_client_secret", &ServerConfig::cloudClientSecret},
        {"hashids_salt", &ServerConfig::hashidsSalt},
        {"hashids_min_length", &ServerConfig::hashidsMinLength},
        {"hashids_alphabet", &ServerConfig::hashidsAlphabet},
        {"notam_key", &ServerConfig::notamKey},
        {"mail_key", &ServerConfig::mailKey},
        {"ca_certificate", &ServerConfig::caCertificate},
    };
    for (const auto& [key, field] : texts) {
        const auto member = document.find(key);
        // An absent key keeps the value already held: a file holding only "help_url" changes
        // helpUrl and nothing else.
        if (member == document.end())
            continue;
        // A value of another JSON type, such as a number for "hashids_min_length", is skipped, and
        // the member keeps its value.
        if (member->is_string())
            this->*field = QString::fromStdString(member->get<std::string>());
        else
            skip(key, "a text");
    }
    if (const auto iv = document.find("mail_iv"); iv != document.end()) {
        // A string of 32 hexadecimal digits decodes to 16 bytes. A shorter string, or a non-string
        // (read as empty), gives another size, and the current value stays.
        const QByteArray bytes =
            iv->is_string() ? QByteArray::fromHex(QByteArray::fromStdString(iv->get<std::string>())) : QByteArray();
        if (bytes.size() == 16)
            mailIv = bytes;
        else
            skip("mail_iv", "16 bytes in hexadecimal");
    }
    // Returns true even when members were skipped; only text that is not an object returns false.
    return true;
}

const ServerConfig& ServerConfig::current() { return installed(); }

const QList<QSslCertificate>& ServerConfig::authority() { return installedAuthority(); }

// Problems are printed here but not kept in loadProblems().
void ServerConfig::setCurrent(const ServerConfig& config) {
    QStringList problems;
    QList<QSslCertificate> authority = readAuthority(config.caCertificate, problems);
    for (const QString& problem : problems)
        std::fprintf(stderr, "%s\n", qUtf8Printable(problem));
    use(config, std::move(authority));
}

const QStringList& ServerConfig::loadProblems() { return problemsOfLoad(); }

ServerConfig::Loaded ServerConfig::read() {
    QString path = qEnvironmentVariable("QUENMAR_SERVERS");
    // Records whether the path came from the environment, which decides below whether a missing
    // file is reported.
    const bool named = !path.isEmpty();
    if (!named)
        path = QDir(toolkit::Platform::current().applicationSupportPath()).filePath(QStringLiteral("servers.json"));
    // Starts from built-in values, so the file overrides only the members it holds, and any
    // failure to read it leaves the built-in configuration.
    Loaded loaded{builtIn(), {}, {}};
    QStringList& problems = loaded.problems;
    const VolumeFileContent file = readVolumeFile(path, record_caps::configuration);
    if (file.status == VolumeFileContent::Status::missing) {
        // Only the file in the data folder is optional.
        if (named)
            problems.append(
                QStringLiteral("The server configuration %1 named by QUENMAR_SERVERS does not exist").arg(path));
    } else if (file.status == VolumeFileContent::Status::unreadable) {
        problems.append(QStringLiteral("Ignoring the server configuration %1: not a regular file of at most %2 bytes")
                            .arg(path, QString::number(record_caps::configuration)));
    } else {
        QStringList skipped;
        if (!loaded.config.applyJson(file.bytes, &skipped))
            problems.append(QStringLiteral("Ignoring the server configuration %1: not a JSON object").arg(path));
        // Each skipped member is reported with its file, so a bad mail_iv in file P reads "Server
        // configuration P: member "mail_iv" skipped: not 16 bytes in hexadecimal".
        for (const QString& member : skipped)
            problems.append(QStringLiteral("Server configuration %1: %2").arg(path, member));
    }
    // Read from the merged configuration, so the file itself can name an authority; its problems
    // join those of the file.
    loaded.authority = readAuthority(loaded.config.caCertificate, problems);
    // Printed at once, since loadProblems() gets them only when install() runs.
    for (const QString& problem : problems)
        std::fprintf(stderr, "%s\n", qUtf8Printable(problem));
    return loaded;
}

void ServerConfig::install(const Loaded& loaded) {
    // Replaces the problems of any earlier install rather than adding to them.
    problemsOfLoad() = loaded.problems;
    use(loaded.config, loaded.authority);
}

void ServerConfig::load() { install(read()); }

}  // namespace quenmar
