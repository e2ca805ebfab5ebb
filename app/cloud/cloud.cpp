/*
 * Talks to the cloud service: token requests go out as multipart forms with basic client
 * credentials, and authorised JSON reads go through one OAuth2Client per access token. Sign-in
 * posts the device's key and credential, registers a client for the returned token, then reads the
 * account, its device settings and its integrations before storing the account under the device
 * key. Pairing posts the key alone and hands the pair address to a callback; isLoggedIn polls the
 * stored accounts until a sign-in fills them. The clients, accounts and signedInBy_ hashes are the
 * shared state. Sign-in, pairing and polling check a lifetime watch after their awaits, so they
 * stop with Gone once this client is destroyed.
 */
#include "cloud/cloud.h"

#include <QDateTime>

#include "cloud/cloud_device.h"
#include "cloud/map_catalogue.h"
#include "cloud/multipart_body.h"
#include "cloud/notam_provider.h"
#include "cloud/token_answer.h"
#include "toolkit/error.h"
#include "toolkit/off_loop.h"
#include "toolkit/scheduler.h"
#include "utils/json_reader.h"
#include "utils/log.h"

namespace quenmar {

namespace {

using Json = ordered_json;

// Any 2xx counts: 200 and 299 succeed, 199 and 300 do not.
bool isSuccess(int status) { return status >= 200 && status <= 299; }

// The pause between two looks of isLoggedIn at the stored accounts.
constexpr toolkit::Duration kSignInPoll = std::chrono::seconds(1);

// The form fields of a token request, the device's key last under its name.
Cloud::Entries tokenFields(const CloudServerConfig& config, const QString& keyName, const QString& key) {
    // Grant type and redirect address come from the config; the key's field is "key" for a sign-in
    // and "device_key" for a pairing request.
    return {{QStringLiteral("grant_type"), config.grantType},
            {QStringLiteral("redirect_uri"), config.redirectUri},
            {keyName, key}};
}

// Takes everything by value: nobody waits for a status report.
QCoro::Task<> postStatus(QUrl url, QString statusId, QString deviceKey, std::optional<int> value,
                         TransferLimits limits) {
    // "statusValue" is the number when given (42 gives 42) and JSON null otherwise; "lastUpdate"
    // is milliseconds since the epoch at the time of sending.
    Json body;
    body["id"] = deviceKey.toStdString();
    body["statusId"] = statusId.toStdString();
    body["statusValue"] = value ? Json(*value) : Json(nullptr);
    body["lastUpdate"] = QDateTime::currentMSecsSinceEpoch();

    QNetworkRequest request{url};
    // Without it Qt would declare a form body.
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/plain; charset=utf-8"));
    // A failed transfer is not caught here, so it raises out of the report; only an answered
    // status outside 2xx is logged, for example "with response 404".
    const DocumentAnswer answer =
        co_await requestDocument(request, "POST", QByteArray::fromStdString(body.dump()), limits);
    const int code = answer.status;
    if (!isSuccess(code))
        log().emoji(marker::cloud, QStringLiteral("Status update (") + statusId + QStringLiteral(") sent for ") +
                                       deviceKey + QStringLiteral(" with response ") + QString::number(code));
}

}  // namespace

// Only a reference is kept, so the config must outlive this client.
Cloud::Cloud(const CloudServerConfig& config) : config(config) {}

// HTTP basic credentials: "clientId:clientSecret" as UTF-8, then base64, after "basic "; id "a"
// with secret "b" gives "basic YTpi".
QString Cloud::_authorization() const {
    const QByteArray credentials = (config.clientId + QLatin1Char(':') + config.clientSecret).toUtf8();
    return QStringLiteral("basic ") + QString::fromLatin1(credentials.toBase64());
}

// A second call for the same token replaces the registered client, because QHash::insert
// overwrites. Later authorised calls find the client by token through _client.
std::shared_ptr<OAuth2Client> Cloud::_createClient(const Authorizable& authorizable) {
    auto client = std::make_shared<OAuth2Client>(authorizable.token());
    clients.insert(authorizable.token(), client);
    return client;
}

// Null when no client was created for this token, since QHash::value returns a default-constructed
// pointer.
std::shared_ptr<OAuth2Client> Cloud::_client(const Authorizable& authorizable) const {
    return clients.value(authorizable.token());
}

QCoro::Task<Json> Cloud::_get(const QString& address, const Authorizable& authorizable) {
    const auto client = _client(authorizable);
    if (!client)
        throw toolkit::Error("No cloud client for this access token");
    // The status is not inspected here: the body is parsed as JSON whether the answer succeeded or
    // not.
    const DocumentAnswer answer = co_await client->get(QUrl(address), limits);
    // Parsed off the event loop; the result is empty when the body is not JSON.
    auto parsing = readJsonOffLoop(answer.body);
    std::optional<Json> json = co_await std::move(parsing);
    if (!json)
        throw toolkit::Error(QStringLiteral("The cloud's answer from %1 is not JSON").arg(shownAddress(QUrl(address))));
    co_return std::move(*json);
}

QCoro::Task<std::optional<Json>> Cloud::_unauthorizedPost(const QString& address, Entries fields, Entries headers,
                                                          std::optional<MultipartFile> file) {
    std::optional<DocumentAnswer> answer;
    // Only a TransferError is caught; it leaves answer empty, so it ends like a refused request,
    // as absent.
    try {
        answer = co_await _postForm(address, std::move(fields), std::move(headers), std::move(file));
    } catch (const TransferError&) {
    }
    if (!answer || !answer->isSuccess())
        co_return std::nullopt;
    // A success with no body, such as a 204, reads as an empty object rather than as invalid JSON.
    if (answer->body.isEmpty())
        co_return Json::object();
    auto parsing = readJsonOffLoop(answer->body);
    co_return co_await std::move(parsing);
}

QCoro::Task<DocumentAnswer> Cloud::_postForm(const QString& address, Entries fields, Entries headers,
                                             std::optional<MultipartFile> file) {
    // Fields go into the form in their given order, and the file, when there is one, after them.
    MultipartBody form;
    for (const auto& [name, value] : fields)
        form.addField(name, value);
    if (file)
        form.addFile(*file);
    QNetworkRequest request{QUrl(address)};
    for (const auto& [name, value] : headers) {
        // The server could not split the body without the boundary: the
        // multipart encoding sets its own.
        if (name.compare(QLatin1String("content-type"), Qt::CaseInsensitive) == 0)
            continue;
        request.setRawHeader(name.toUtf8(), value.toUtf8());
    }
    // Set after the raw headers, so the form's own type, which carries the boundary, is the one
    // sent.
    request.setHeader(QNetworkRequest::ContentTypeHeader, form.contentType());
    auto posting = postForm(request, form.take(), limits);
    co_return co_await std::move(posting);
}

QCoro::Task<> Cloud::sendStatusUpdate(const CloudStatus& status, QString deviceKey, std::optional<int> value) {
    // Everything passes by value into postStatus, so the returned task depends on nothing of the
    // caller's; status.value is sent as the status id.
    return postStatus(QUrl(config.statusUrl), status.value, std::move(deviceKey), value, limits);
}

}  // namespace quenmar

namespace quenmar {

// attemptLogin logs only refusals, so the unreached case is logged here; both end as a null
// account.
QCoro::Task<std::shared_ptr<Account>> Cloud::login(std::shared_ptr<const CloudDevice> device) {
    auto attempting = attemptLogin(std::move(device));
    const LoginOutcome outcome = co_await std::move(attempting);
    if (outcome.unreached)
        log().emoji(marker::cloud, QStringLiteral("Login failed"));
    co_return outcome.account;
}

// Sorts a failed sign-in into refused or unreached; an account only comes with success.
QCoro::Task<Cloud::LoginOutcome> Cloud::attemptLogin(std::shared_ptr<const CloudDevice> device) {
    LoginOutcome outcome;
    try {
        outcome.account = co_await signIn(std::move(device));
    } catch (const toolkit::Gone&) {
        // Gone passes through, so the caller does not go on with a destroyed client.
        throw;
    } catch (...) {
        // What failed stays out of the log: errors of these steps may quote answers
        // that carry tokens. Only a failure of reach, which names the address alone,
        // goes on.
        if (isUnreached(std::current_exception()))
            outcome.unreached = std::current_exception();
    }
    // A refusal is no account and nothing unreached: this is the one case attemptLogin logs.
    if (!outcome.account && !outcome.unreached)
        log().emoji(marker::cloud, QStringLiteral("Login failed"));
    co_return outcome;
}

QCoro::Task<std::shared_ptr<Account>> Cloud::signIn(std::shared_ptr<const CloudDevice> device) {
    // Both key and credential are needed before anything is sent; a device lacking either counts
    // as refused.
    if (!device->cloudKey() || !device->cloudCredential())
        throw toolkit::Error("The device has no cloud key or credential");
    const QString key = *device->cloudKey();
    const DeviceCredential& credential = *device->cloudCredential();
    // Built apart: GCC 12 fails on string literals in a co_await's braced lists.
    Entries fields = tokenFields(config, QStringLiteral("key"), key);
    Entries headers{{QStringLiteral("authorization"), _authorization()}};
    MultipartFile file{QStringLiteral("credential"), credential.bytes, credential.name};
    // Each answer is parsed on the pool: this client may go meanwhile.
    const toolkit::Lifetime::Watch here = lifetime_.watch();
    auto posting = _postForm(config.tokenUrl, std::move(fields), std::move(headers), std::move(file));
    const DocumentAnswer answer = co_await std::move(posting);
    here.check();
    // A server in trouble has not judged the device: only its other answers refuse.
    if (answer.status >= 500)
        throw TransferError(QStringLiteral("%1 answered HTTP status %2")
                                .arg(shownAddress(QUrl(config.tokenUrl)), QString::number(answer.status)),
                            answer.status, TransferError::Reach::unreached);
    if (!answer.isSuccess())
        throw toolkit::Error("The sign-in request was refused");
    // An empty body is parsed as "{}", so it fails on the missing "access_token" and not as
    // non-JSON.
    auto parsing = readJsonOffLoop(answer.body.isEmpty() ? QByteArrayLiteral("{}") : answer.body);
    const std::optional<Json> token = co_await std::move(parsing);
    here.check();
    if (!token)
        throw toolkit::Error("The sign-in answer is not JSON");
    const LoginAttempt attempt(requiredText(*token, "access_token"));
    // The client must exist before the reads below, which look it up by this token.
    _createClient(attempt);

    // The account comes first, because its devices link addresses the settings; a failed
    // integrations read does not end the sign-in, since _getIntegrations turns failure into an
    // empty list.
    std::shared_ptr<Account> account = co_await _getAccount(attempt);
    co_await getDeviceSettings(account, key);
    here.check();
    log().emoji(marker::cloud, QStringLiteral("Login finished for ") + account->email.value_or(QStringLiteral("null")));
    co_await _getIntegrations(account);
    here.check();
    // The signing device and the account are written with no await between them, so a poll never
    // sees one without the other.
    signedInBy_.insert(key, device);
    co_return _storeAccount(std::move(account), *device);
}

// Any failure of requestPairing other than Gone ends as false.
QCoro::Task<bool> Cloud::pair(std::shared_ptr<const CloudDevice> device, PairUrlCallback onPairUrl) {
    const toolkit::Lifetime::Watch here = lifetime_.watch();
    std::optional<PairAttempt> attempt;
    try {
        attempt = co_await requestPairing(device->cloudKey());
    } catch (const toolkit::Gone&) {
        throw;
    } catch (...) {
    }
    if (!attempt) {
        log().emoji(marker::cloud, QStringLiteral("Pair failed"));
        co_return false;
    }
    try {
        co_await onPairUrl(attempt->links()->pairUrl);
    } catch (...) {
        // The user can still open the page; the next sign-in tells.
    }
    // The caller signs in next, through this client.
    here.check();
    log().emoji(marker::cloud, QStringLiteral("Pair finished"));
    co_return true;
}

// Registers a client for the pairing answer's token, so the later sign-in can run through this
// Cloud.
QCoro::Task<PairAttempt> Cloud::requestPairing(std::optional<QString> deviceKey) {
    if (!deviceKey)
        throw toolkit::Error("The device has no cloud key");
    Entries fields = tokenFields(config, QStringLiteral("device_key"), *deviceKey);
    // The multipart encoding sends its own content type, with the boundary.
    Entries headers{{QStringLiteral("authorization"), _authorization()},
                    {QStringLiteral("content-type"), QStringLiteral("multipart/form-data")}};
    const toolkit::Lifetime::Watch here = lifetime_.watch();
    // The content-type entry above is dropped by _postForm in favour of the form's own type.
    const auto answer = co_await _unauthorizedPost(config.tokenUrl, std::move(fields), std::move(headers));
    here.check();
    if (!answer)
        throw toolkit::Error("The pairing request failed");
    // The token and links come from the answer.
    PairAttempt attempt = PairAttempt::fromJson(*answer);
    _createClient(attempt);
    co_return attempt;
}

QCoro::Task<std::shared_ptr<Account>> Cloud::isLoggedIn(const CloudDevice& device, std::function<bool()> stillWanted,
                                                        bool thisPlug) {
    const std::optional<QString> key = device.cloudKey();
    // Compared, never followed: the device may go while this waits.
    const CloudDevice* const identity = thisPlug ? &device : nullptr;
    const toolkit::Lifetime::Watch here = lifetime_.watch();
    for (;;) {
        // With no key nothing can be found, so the loop waits until stillWanted says no or the
        // client goes.
        if (std::shared_ptr<Account> account = key ? accountOf(*key, identity) : nullptr)
            co_return account;
        // The first look is immediate; each later one follows a one-second pause.
        co_await toolkit::Scheduler::instance().delay(kSignInPoll);
        // No account can come any more. Ended rather than left waiting: a wait nobody can
        // end holds its caller's frame for ever.
        here.check();
        // Checked only after a pause, so a caller that stops wanting still gets one final look at
        // the stored accounts.
        if (stillWanted && !stillWanted())
            co_return std::shared_ptr<Account>();
    }
}

// The same lookup as one round of isLoggedIn, without waiting.
std::shared_ptr<Account> Cloud::isLoggedInSync(const CloudDevice& device, bool thisPlug) const {
    const std::optional<QString> key = device.cloudKey();
    return key ? accountOf(*key, thisPlug ? &device : nullptr) : nullptr;
}

std::shared_ptr<Account> Cloud::accountOf(const QString& key, const CloudDevice* signedInBy) const {
    // lock() is null once the signing device object is gone, and differs for another object, so a
    // re-plugged device (a new object) gets null until it signs in again.
    if (signedInBy && signedInBy_.value(key).lock().get() != signedInBy)
        return nullptr;
    return accounts.value(key);
}

// A device without a key gets its account back, but nothing is stored.
std::shared_ptr<Account> Cloud::_storeAccount(std::shared_ptr<Account> account, const CloudDevice& device) {
    if (device.cloudKey())
        accounts.insert(*device.cloudKey(), account);
    return account;
}

std::shared_ptr<Account> Cloud::_account(const CloudDevice& device) const {
    return device.cloudKey() ? accounts.value(*device.cloudKey()) : nullptr;
}

QCoro::Task<std::shared_ptr<Account>> Cloud::_getAccount(LoginAttempt attempt) {
    const toolkit::Lifetime::Watch here = lifetime_.watch();
    // The attempt is the Authorizable, so _get finds the client registered for its token.
    const Json answer = co_await _get(config.userApiUrl, attempt);
    here.check();
    auto account = std::make_shared<Account>(
        Account::fromJson(answer, config.hashAlphabet, config.hashMinLength, config.hashSalt));
    // The account carries the same token, so its later reads use that same client.
    account->setToken(attempt.token());
    co_return account;
}

QCoro::Task<DeviceSettings> Cloud::getDeviceSettings(std::shared_ptr<Account> account, QString deviceKey) {
    // The account's devices link is needed; the settings for deviceKey are picked out of that
    // answer.
    const std::optional<QString> devices = account->links()->devices;
    if (!devices)
        throw toolkit::Error("The account has no link to its devices");
    const Json answer = co_await _get(*devices, *account);
    // The settings are JSON texts inside the answer, each parsed whole.
    auto reading = toolkit::awaitOffLoop([&answer, &deviceKey] { return DeviceSettings::fromJson(deviceKey, answer); });
    account->deviceSettings = co_await std::move(reading);
    // A copy: QCoro moves from any non-const lvalue given to co_return.
    co_return DeviceSettings(*account->deviceSettings);
}

QCoro::Task<std::optional<std::vector<Integration>>> Cloud::_getIntegrations(std::shared_ptr<Account> account) {
    Json answer;
    bool failed = false;
    // Every exception of the read is caught, and failure stores an empty list rather than ending
    // the sign-in.
    try {
        answer = co_await _get(config.integrationsApiUrl, *account);
    } catch (...) {
        failed = true;
    }
    if (failed) {
        account->integrations = std::vector<Integration>{};
    } else {
        // A list that fills the answer takes long to walk.
        auto reading = toolkit::awaitOffLoop([&answer] { return Integration::listFromJson(answer); });
        account->integrations = co_await std::move(reading);
    }
    co_return std::optional<std::vector<Integration>>(account->integrations);  // a copy, as above
}

QCoro::Task<std::vector<KivaraMap>> Cloud::getMaps(std::shared_ptr<Account> account) {
    // Selection reads the device settings' maps link and selected entries; with no settings the
    // result is empty.
    auto reading = MapCatalogue::selected<KivaraMap>(account->deviceSettings, &DeviceLinks::maps,
                                                     &DeviceSettings::selectedMaps, limits);
    co_return co_await std::move(reading);
}

QCoro::Task<std::vector<WeatherMap>> Cloud::getWeatherMaps(std::shared_ptr<Account> account) {
    auto reading = MapCatalogue::selected<WeatherMap>(account->deviceSettings, &DeviceLinks::weather,
                                                      &DeviceSettings::selectedWeatherMaps, limits);
    co_return co_await std::move(reading);
}

QCoro::Task<std::optional<Notam>> Cloud::getNotams(std::shared_ptr<Account> account) {
    // Without a NOTAM integration nothing is requested.
    const Integration* integration = account->integration(IntegrationType::notam);
    if (!integration)
        co_return std::nullopt;
    // The integration's username is used, empty when it has none.
    const QNetworkRequest request = NotamProvider::request(config, integration->username.value_or(QString()));
    std::optional<Notam> notam;
    try {
        auto asking = requestDocument(request, "GET", {}, limits);
        auto reading = NotamProvider::descriptor(co_await std::move(asking));
        notam = co_await std::move(reading);
    } catch (...) {
        // Asked again soon by the analysis, not at a later pass.
        if (isUnreached(std::current_exception()))
            throw;
    }
    // The descriptor is stamped in UTC when it arrives.
    if (notam)
        notam->created = DateTime::nowUtc();
    co_return notam;
}

}  // namespace quenmar
