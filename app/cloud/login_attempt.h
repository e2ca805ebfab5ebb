#pragma once

#include <QString>

#include "cloud/authorizable.h"

namespace quenmar {

// The access token a device's sign-in gave; it carries no links.
class LoginAttempt : public Authorizable {
public:
    explicit LoginAttempt(QString token) : token_(std::move(token)) {}

    QString token() const override { return token_; }
    const AuthorizableLinks* links() const override { return nullptr; }

private:
    QString token_;
};

}  // namespace quenmar
