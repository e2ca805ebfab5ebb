#pragma once

#include <QCoroTask>
#include <QNetworkRequest>
#include <QString>
#include <optional>

#include "cloud/notam.h"
#include "utils/network.h"

namespace quenmar {

class CloudServerConfig;

// The outside NOTAM provider's descriptor request and answer.
class NotamProvider {
public:
    // The descriptor request for a user of the provider: the name goes into the
    // query percent-encoded ("+", "&", "#" and blanks too), the key into "PFMSKey".
    static QNetworkRequest request(const CloudServerConfig& config, const QString& username);
    // The descriptor of a 2xx answer whose text, in its declared charset, is a JSON
    // object with an address; null for any other answer.
    static QCoro::Task<std::optional<Notam>> descriptor(DocumentAnswer answer);
};

}  // namespace quenmar
