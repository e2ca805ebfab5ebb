/*
 * Builds one endpoint set by joining each configured server base with the fixed path of its
 * endpoint. Credentials and the other plain values are copied as they are.
 */
#include "cloud/cloud_server_config.h"

#include "utils/server_config.h"

namespace quenmar {

namespace {

// Parses in base 10 only. "16" gives 16, while "0x10", an empty text or a number outside int range
// gives nothing.
std::optional<int> decimal(const QString& text) {
    bool ok = false;
    const int number = text.toInt(&ok, 10);
    return ok ? std::optional<int>(number) : std::nullopt;
}

}  // namespace

// Members are set in their header order. None reads another, so the order of this list has no
// effect.
CloudServerConfig::CloudServerConfig(QString value, const ServerConfig& servers)
    : SmartEnum(std::move(value)),
      clientId(servers.cloudClientId),
      clientSecret(servers.cloudClientSecret),
      tokenUrl(servers.cloudAccountUrl + QStringLiteral("/oauth2/token")),
      grantType(servers.cloudGrantType),
      redirectUri(QStringLiteral("kvcloud://kivara")),
      userApiUrl(servers.cloudAccountUrl + QStringLiteral("/v1/accounts/me")),
      integrationsApiUrl(servers.cloudAccountUrl + QStringLiteral("/v1/accounts/me/integrations?v=2")),
      cloudApiUrl(servers.cloudApiUrl),
      flightsApiUrl(servers.cloudFlightsUrl + QStringLiteral("/v1/flights")),
      pairFrontendUrl(servers.cloudFrontendUrl),
      statusUrl(servers.cloudStatusUrl + QStringLiteral("/api/devices")),
      hashSalt(servers.hashidsSalt),
      hashMinLength(decimal(servers.hashidsMinLength)),
      hashAlphabet(servers.hashidsAlphabet),
      pocketFmsSecret(servers.notamKey),
      pocketFmsApiUrl(servers.notamUrl + QStringLiteral("/gpsaerodataapi.asp")) {}

}  // namespace quenmar
