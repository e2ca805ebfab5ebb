#pragma once

#include <QString>

#include "cloud/authorizable.h"
#include "cloud/pair_links.h"
#include "utils/json_utils.h"

namespace quenmar {

// The access token and pairing address a pairing request gave.
class PairAttempt : public Authorizable {
public:
    // Raises when "access_token" or "pair_url" is not text.
    static PairAttempt fromJson(const ordered_json& answer);

    QString token() const override { return token_; }
    const PairLinks* links() const override { return &links_; }

private:
    PairAttempt(QString token, PairLinks links) : token_(std::move(token)), links_(std::move(links)) {}

    QString token_;
    PairLinks links_;
};

}  // namespace quenmar
