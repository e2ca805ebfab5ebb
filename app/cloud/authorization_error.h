#pragma once

#include "toolkit/error.h"

namespace quenmar {

// The cloud refused an access token: a 401 answer whose "www-authenticate"
// challenge names an error.
class AuthorizationError : public toolkit::Error {
public:
    AuthorizationError(const QString& error, const QString& description);

    const QString& error() const { return error_; }

private:
    QString error_;
};

}  // namespace quenmar
