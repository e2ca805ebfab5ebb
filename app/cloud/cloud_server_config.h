#pragma once

#include <QString>
#include <optional>

#include "utils/smart_enum.h"

namespace quenmar {

struct ServerConfig;

// One endpoint set of the cloud service: addresses, client credentials and the
// account id decoding. The credentials are secrets: never log them.
class CloudServerConfig : public SmartEnum {
public:
    // Builds the set named value over the configured servers and credentials.
    CloudServerConfig(QString value, const ServerConfig& servers);

    const QString clientId;
    const QString clientSecret;
    const QString tokenUrl;
    const QString grantType;
    const QString redirectUri;
    const QString userApiUrl;
    const QString integrationsApiUrl;
    const QString cloudApiUrl;
    const QString flightsApiUrl;
    const QString pairFrontendUrl;
    const QString statusUrl;
    const QString hashSalt;
    // Absent when the configured text is not a decimal integer.
    const std::optional<int> hashMinLength;
    const QString hashAlphabet;
    const QString pocketFmsSecret;
    const QString pocketFmsApiUrl;
};

}  // namespace quenmar
