#pragma once

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "cloud/account.h"
#include "cloud/authorizable.h"
#include "cloud/cloud_server_config.h"
#include "cloud/cloud_status.h"
#include "cloud/collection.h"
#include "cloud/collection_file.h"
#include "cloud/flight.h"
#include "cloud/kivara_map.h"
#include "cloud/login_attempt.h"
#include "cloud/multipart_file.h"
#include "cloud/notam.h"
#include "cloud/oauth2_client.h"
#include "cloud/pair_attempt.h"
#include "cloud/weather_map.h"
#include "toolkit/lifetime.h"
#include "utils/json_value.h"
#include "utils/network.h"

namespace quenmar {

class CloudDevice;

// The client of the cloud service, one per process. Tokens, their clients and
// the signed-in accounts live in memory only, until the process ends. A coroutine
// of it that resumes after this client went raises toolkit::Gone and touches
// nothing of it: no caller goes on with a client that is gone.
class Cloud {
public:
    // Form fields or headers, sent in this order.
    using Entries = std::vector<std::pair<QString, QString>>;
    // Given the address where the user pairs the device in the browser.
    using PairUrlCallback = std::function<QCoro::Task<>(QString pairUrl)>;

    explicit Cloud(const CloudServerConfig& config);
    // Held by reference: a temporary would be gone after the constructor.
    explicit Cloud(CloudServerConfig&&) = delete;

    const CloudServerConfig& config;
    // One authorised client per access token; only ever grows.
    QHash<QString, std::shared_ptr<OAuth2Client>> clients;
    // The account of each device key's last successful sign-in; only ever grows.
    QHash<QString, std::shared_ptr<Account>> accounts;
    // Of every read and token request.
    TransferLimits limits = documentLimits();

    // The "authorization" value of the token requests. Never log it.
    QString _authorization() const;

    std::shared_ptr<OAuth2Client> _createClient(const Authorizable& authorizable);
    std::shared_ptr<OAuth2Client> _client(const Authorizable& authorizable) const;

    // Authorised GET; the answer's body decoded as JSON whatever its status.
    // Raises on a missing client, a failed transfer (limits), a body that is not
    // JSON and a rejected token.
    QCoro::Task<ordered_json> _get(const QString& address, const Authorizable& authorizable);

    // Multipart POST without a token. Absent for any failure (limits included) or
    // a status outside 200 to 299; an empty success body gives an empty object.
    // Never raises.
    QCoro::Task<std::optional<ordered_json>> _unauthorizedPost(const QString& address, Entries fields, Entries headers,
                                                               std::optional<MultipartFile> file = {});
    // The same POST's whole answer, whatever its status; raises TransferError when
    // none came whole within limits.
    QCoro::Task<DocumentAnswer> _postForm(const QString& address, Entries fields, Entries headers,
                                          std::optional<MultipartFile> file = {});

    // How one sign-in ended: with the account; refused (no account, nothing
    // unreached): the cloud answered and did not sign the device in, as for a
    // device that is not paired; or unreached: the cloud could not be reached or
    // could not serve (the failure, a TransferError), so nobody knows yet whether
    // the device is paired.
    struct LoginOutcome {
        std::shared_ptr<Account> account;
        std::exception_ptr unreached;
    };

    // Signs the device in with its key and credential, reads its account, device
    // settings and integrations, and stores the account for the device's key, as
    // the sign-in of this very device object (see isLoggedIn). Null when any step
    // fails (logged "Login failed"); never raises.
    QCoro::Task<std::shared_ptr<Account>> login(std::shared_ptr<const CloudDevice> device);
    // The same sign-in, telling a refusal from a cloud that could not be reached:
    // only a refusal logs "Login failed". Never raises.
    QCoro::Task<LoginOutcome> attemptLogin(std::shared_ptr<const CloudDevice> device);
    // Asks for a pairing of the device and awaits onPairUrl with the address where
    // the user completes it; an error of onPairUrl is ignored. False when the
    // request fails (logged "Pair failed"); never raises. Stores no account.
    QCoro::Task<bool> pair(std::shared_ptr<const CloudDevice> device, PairUrlCallback onPairUrl);
    // The device's account as soon as one is stored, looking once a second; a
    // device that never signs in (one without key included) waits for ever, or
    // until stillWanted (asked after each look) says no (null), or until this
    // client is gone (raises Gone). Only the key is kept: the device may go while
    // this waits. With thisPlug, only an account that a sign-in of this very device
    // object stored counts: a device plugged in again reads its account's choices
    // anew, not those of its sign-in at an earlier plug.
    QCoro::Task<std::shared_ptr<Account>> isLoggedIn(const CloudDevice& device, std::function<bool()> stillWanted = {},
                                                     bool thisPlug = false);
    // The device's stored account; null when there is none or it has no key, and
    // with thisPlug, as isLoggedIn, when another device object signed in for it.
    std::shared_ptr<Account> isLoggedInSync(const CloudDevice& device, bool thisPlug = false) const;

    std::shared_ptr<Account> _storeAccount(std::shared_ptr<Account> account, const CloudDevice& device);
    std::shared_ptr<Account> _account(const CloudDevice& device) const;

    // The authorised reads of a sign-in. The first two raise on any failure.
    QCoro::Task<std::shared_ptr<Account>> _getAccount(LoginAttempt attempt);
    // Stores the settings of deviceKey in the account.
    QCoro::Task<DeviceSettings> getDeviceSettings(std::shared_ptr<Account> account, QString deviceKey);
    // Stores the integrations in the account: absent when the answer has no list,
    // empty when the read fails.
    QCoro::Task<std::optional<std::vector<Integration>>> _getIntegrations(std::shared_ptr<Account> account);

    // The maps and weather maps selected for the account's device, in catalogue
    // order; empty without device settings. Raise when the settings carry no
    // catalogue address or the catalogue does not read.
    QCoro::Task<std::vector<KivaraMap>> getMaps(std::shared_ptr<Account> account);
    QCoro::Task<std::vector<WeatherMap>> getWeatherMaps(std::shared_ptr<Account> account);
    // The NOTAM provider's descriptor for the account's NOTAM integration, created
    // now (UTC); null without the integration or for any failure but one: a provider
    // that could not be reached raises that TransferError.
    QCoro::Task<std::optional<Notam>> getNotams(std::shared_ptr<Account> account);

    // Reports the state of the device with this cloud key to the status server;
    // value is a whole percentage. Only a non-success status is logged; a failed
    // connection raises. The report owns what it sends: the caller need not wait.
    QCoro::Task<> sendStatusUpdate(const CloudStatus& status, QString deviceKey, std::optional<int> value);

    // The account's waypoint collections, from page on to the last, 100 a page, one
    // request after the other; deduplicated, only the first of each name (letter
    // case ignored) stays. Items that do not read are skipped. Raises on a failed
    // request, an answer that is not JSON, and a page without an integer "total"
    // or without its list.
    QCoro::Task<std::vector<Collection>> getCollections(std::shared_ptr<const Account> account, bool deduplicate = true,
                                                        qint64 page = 0);
    // Streams the collection's first waypoint file into the file relativePath of
    // the volume at volumeRoot, replacing it once whole; false when the collection
    // has none. Raises on a failed request, a missing file listing, a file answer
    // outside 200..299 or empty, and a failed write; nothing of a failed download
    // is left on the volume.
    QCoro::Task<bool> downloadCollection(Collection collection, std::shared_ptr<const Account> account,
                                         QString volumeRoot, QString relativePath);
    // The collection's waypoint files, in listing order.
    QCoro::Task<std::vector<CollectionFile>> _getFiles(Collection collection, std::shared_ptr<const Account> account);
    QCoro::Task<> _downloadFile(CollectionFile file, std::shared_ptr<const Account> account, QString volumeRoot,
                                QString relativePath);

    // What became of a flight sent to the cloud.
    enum class FlightUpload {
        uploaded,
        // Refused as a flight the account holds (409): a record that lost it heals.
        alreadyHeld,
        notUploaded,
    };
    // Sends the flight, its content loaded, to the account. Logs the outcome; never raises.
    QCoro::Task<FlightUpload> uploadFlight(Flight flight, std::shared_ptr<const Account> account);

    // Tells work that outlives this client (only ever at the end of a test) that it went.
    const toolkit::Lifetime& lifetime() const { return lifetime_; }

private:
    toolkit::Lifetime lifetime_{"The cloud client"};
    // The device object whose sign-in stored each key's account.
    QHash<QString, std::weak_ptr<const CloudDevice>> signedInBy_;

    // The account stored under key; with signedInBy, only when that device object's
    // sign-in stored it.
    std::shared_ptr<Account> accountOf(const QString& key, const CloudDevice* signedInBy) const;

    // The sign-in's steps; raise on any failure.
    QCoro::Task<std::shared_ptr<Account>> signIn(std::shared_ptr<const CloudDevice> device);
    QCoro::Task<PairAttempt> requestPairing(std::optional<QString> deviceKey);
};

}  // namespace quenmar
