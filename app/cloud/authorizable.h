#pragma once

#include <QString>

#include "cloud/authorizable_links.h"

namespace quenmar {

// Anything that carries a cloud access token: the authorised requests take it.
class Authorizable {
public:
    virtual ~Authorizable() = default;

    virtual QString token() const = 0;
    // Absent for records without links (a sign-in attempt).
    virtual const AuthorizableLinks* links() const = 0;
};

}  // namespace quenmar
