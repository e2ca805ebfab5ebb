/*
 * Builds the six-address store from a fetched JSON document and writes it back out, both driven by
 * one table. Each row ties a JSON key to a UriStore member, a ServerConfig base and a built-in
 * path, so reading and writing walk the same rows and a new row carries through both.
 */
#include "updater/uri_store.h"

#include <QUrl>
#include <array>

#include "utils/json_utils.h"
#include "utils/server_config.h"
#include "utils/uri_to_json.h"
#include "utils/web_address.h"

namespace quenmar {

namespace {

// One table row. field and server are pointers to members, so a single loop can fill any store
// member from any server base.
struct Address {
    const char* key;
    QString UriStore::*field;
    QString ServerConfig::*server;
    const char* path;
};

const std::array<Address, 6> addresses{{
    {"installer_on_windows", &UriStore::installerOnWindows, &ServerConfig::downloadUrl, "/updater/qusetup.exe"},
    {"installer_on_mac", &UriStore::installerOnMac, &ServerConfig::webUrl, "/products/quenmar-updater/"},
    {"pairing_info", &UriStore::pairingInfo, &ServerConfig::webUrl, "/2019/04/kivara-my-devices"},
    {"mail_info", &UriStore::mailInfo, &ServerConfig::downloadUrl, "/bugreport/info.dart.dat"},
    {"help_info", &UriStore::helpInfo, &ServerConfig::helpUrl,
     "/article/201-problem-tavri-will-not-connect-to-pc-usb-connection-not-working"},
    {"repair_info", &UriStore::repairInfo, &ServerConfig::helpUrl, "/article/198-firmware-updates"},
}};

}  // namespace

QCoro::Task<UriStore> UriStore::fromUri(const QUrl& address) {
    co_return _fromJson(co_await UriToJson::toJson(address));
}

UriStore UriStore::_fromJson(const ordered_json& json) {
    const ServerConfig& servers = ServerConfig::current();
    UriStore store;
    for (const Address& address : addresses) {
        // The document redirects downloads, the mail configuration and browser
        // pages, so only an encrypted address is trusted.
        const std::optional<QString> given = getJsonValue<QString>(json, {address.key});
        // A key that is absent or refused by isAcceptedWebAddress gives the configured base joined
        // to this row's path. No separator is added, so each path supplies its own leading slash.
        store.*address.field =
            given && isAcceptedWebAddress(*given) ? *given : servers.*address.server + QLatin1String(address.path);
    }
    return store;
}

ordered_json UriStore::toJson() const {
    ordered_json json = ordered_json::object();
    for (const Address& address : addresses)
        json[address.key] = (this->*address.field).toStdString();
    return json;
}

}  // namespace quenmar
