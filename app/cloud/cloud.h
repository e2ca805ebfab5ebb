#pragma once

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>
#include <vector>

#include "cloud/authorizable.h"
#include "cloud/cloud_server_config.h"
#include "cloud/cloud_status.h"
#include "cloud/multipart_file.h"
#include "cloud/oauth2_client.h"

namespace quenmar {

class Device;

// The client of the cloud service, one per process. Tokens and their clients
// live in memory only, until the process ends.
class Cloud {
public:
    // Form fields or headers, sent in this order.
    using Entries = std::vector<std::pair<QString, QString>>;

    explicit Cloud(const CloudServerConfig& config);

    const CloudServerConfig& config;
    // One authorised client per access token; only ever grows.
    QHash<QString, std::shared_ptr<OAuth2Client>> clients;

    // The "authorization" value of the token requests. Never log it.
    QString _authorization() const;

    std::shared_ptr<OAuth2Client> _createClient(const Authorizable& authorizable);
    std::shared_ptr<OAuth2Client> _client(const Authorizable& authorizable) const;

    // Authorised GET; the answer's body decoded as JSON whatever its status.
    // Raises on a missing client, no answer, a body that is not JSON and a
    // rejected token.
    QCoro::Task<nlohmann::ordered_json> _get(const QString& address, const Authorizable& authorizable);

    // Multipart POST without a token. Absent for any failure or a status outside
    // 200 to 299; an empty success body gives an empty object. Never raises.
    QCoro::Task<std::optional<nlohmann::ordered_json>> _unauthorizedPost(const QString& address, Entries fields,
                                                                         Entries headers,
                                                                         std::optional<MultipartFile> file = {});

    // Reports a device's state to the status server; value is a whole
    // percentage. Only a non-success status is logged; a failed connection raises.
    QCoro::Task<> sendStatusUpdate(const CloudStatus& status, const Device& device, std::optional<int> value);
};

}  // namespace quenmar
