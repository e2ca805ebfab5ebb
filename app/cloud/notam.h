#pragma once

#include <QString>
#include <optional>

#include "utils/date_time.h"
#include "utils/json_utils.h"

namespace quenmar {

// The NOTAM provider's descriptor of a user's NOTAM file, also kept on the device
// as the record of the file written there.
struct Notam {
    // The provider's id of the user.
    std::optional<QString> userid;
    // The provider's verdict: only "proceed" lets the file be fetched.
    std::optional<QString> download;
    // Address of the NOTAM file.
    QString url;
    std::optional<DateTime> expires;
    // When the descriptor was fetched, in UTC.
    std::optional<DateTime> created;

    // Raises when json is not an object or has no text "URL". Texts take the text
    // form of any other value; a date that does not read is absent.
    static Notam fromJson(const ordered_json& json);
    // {"userid", "download", "URL", "expires", "created"}; an absent value is null,
    // the dates are ISO-8601 texts.
    ordered_json toJson() const;
};

}  // namespace quenmar
