#pragma once

#include <QCoroTask>
#include <QUrl>

#include "utils/json_utils.h"
#include "utils/network.h"

namespace quenmar {

// Fetches a JSON object from a web address.
class UriToJson {
public:
    // GETs address and decodes the body by the charset the answer declares
    // (UTF-8 when it declares none). Never fails: no connection, a body that is
    // not JSON, or JSON that is not an object all give an empty object. The HTTP
    // status is not looked at. The start-up waits on this, so a server that stalls,
    // drips or sends too much counts as a failure too (limits).
    static QCoro::Task<ordered_json> toJson(QUrl address, TransferLimits limits = documentLimits());
};

}  // namespace quenmar
