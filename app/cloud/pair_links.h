#pragma once

#include <QString>

#include "cloud/authorizable_links.h"
#include "utils/json_utils.h"

namespace quenmar {

// The link of a pairing answer.
class PairLinks : public AuthorizableLinks {
public:
    // Where the user pairs the device with an account, in the browser.
    QString pairUrl;

    // From the pairing answer; raises when "pair_url" is not text or not an
    // https address (http on loopback).
    static PairLinks fromJson(const ordered_json& answer);
};

}  // namespace quenmar
