#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

namespace quenmar {

// Where the outside servers are and the credentials the app presents to them.
// Built-in defaults, overridden by the JSON file of QUENMAR_SERVERS or by
// "servers.json" in the application data folder; read once at start.
struct ServerConfig {
    QString downloadUrl;
    QString cacheUrl;
    QString webUrl;
    QString helpUrl;
    QString cloudAccountUrl;
    QString cloudApiUrl;
    QString cloudFlightsUrl;
    QString cloudFrontendUrl;
    QString cloudStatusUrl;
    QString notamUrl;
    QString cloudGrantType;
    QString cloudClientId;
    QString cloudClientSecret;
    QString hashidsSalt;
    QString hashidsMinLength;
    QString hashidsAlphabet;
    QString notamKey;
    QString mailKey;
    QByteArray mailIv;
    QString caCertificate;

    static ServerConfig builtIn();

    bool operator==(const ServerConfig&) const = default;

    // Applies the members of a JSON object text over this configuration. Returns
    // false (and changes nothing) when the text is not a JSON object. A member of
    // the wrong type is skipped alone, its value kept; what was skipped is added
    // to problems when given (by name: the values may be secrets).
    bool applyJson(const QByteArray& json, QStringList* problems = nullptr);

    // A configuration as read, with what was wrong with its file.
    struct Loaded;

    // The process-wide configuration: built-in values until install() runs.
    static const ServerConfig& current();
    // The certificates of the extra authority that the current configuration names, as
    // read when it was installed; empty without one.
    static const QList<QSslCertificate>& authority();
    // Reads QUENMAR_SERVERS, else servers.json in the application data folder, and the
    // extra authority it names. What is wrong with either file is printed to standard
    // error at once. Touches nothing shared, so it may run on any thread.
    static Loaded read();
    // Makes loaded current, adds its extra certificate authority to the TLS defaults and
    // keeps its problems in loadProblems(), for the log file once it exists.
    static void install(const Loaded& loaded);
    static void load();  // read, then install
    static const QStringList& loadProblems();
    // Tests: makes config current with the authority it names, read here and now.
    static void setCurrent(const ServerConfig& config);
};

struct ServerConfig::Loaded {
    ServerConfig config;
    QList<QSslCertificate> authority;
    QStringList problems;
};

}  // namespace quenmar
