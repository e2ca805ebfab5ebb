#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "cloud/authorizable.h"
#include "cloud/device_settings.h"
#include "cloud/integration.h"
#include "cloud/links.h"
#include "utils/json_utils.h"

namespace quenmar {

// The cloud account a device is signed in to, with its access token, the device's
// cloud settings and the account's integrations. Kept in memory only.
class Account : public Authorizable {
public:
    // Every field but the token, the device settings and the integrations, from
    // the account answer. The member "id" is a Hashids text of the numeric id.
    // Raises when the answer is not an object or has no "_links" object.
    static Account fromJson(const ordered_json& json, const QString& hashAlphabet, std::optional<int> hashMinLength,
                            const QString& hashSalt);

    std::optional<QString> email;
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    // Decimal text of the account's number; absent when the id does not decode.
    std::optional<QString> numericId;
    // Read for the device that signed in.
    std::optional<DeviceSettings> deviceSettings;
    // Absent until read, or when the answer had no list.
    std::optional<std::vector<Integration>> integrations;

    QString token() const override { return token_; }
    void setToken(QString token) { token_ = std::move(token); }
    const Links* links() const override { return &links_; }

    // The display form: first and last name.
    QString toString() const;
    bool hasIntegration(const IntegrationType& type) const { return integration(type) != nullptr; }
    // The first integration of that type, or null.
    const Integration* integration(const IntegrationType& type) const;

private:
    explicit Account(Links links) : links_(std::move(links)) {}

    QString token_;
    Links links_;
};

}  // namespace quenmar
