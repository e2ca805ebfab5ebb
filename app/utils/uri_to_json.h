#pragma once

#include <QCoroTask>
#include <QUrl>
#include <chrono>

#include "utils/json_utils.h"

namespace quenmar {

// Fetches a JSON object from a web address.
class UriToJson {
public:
    // GETs address and decodes the body by the charset the answer declares
    // (UTF-8 when it declares none). Never fails: no connection, a body that is
    // not JSON, or JSON that is not an object all give an empty object. The HTTP
    // status is not looked at. The start-up waits on this, so a server that
    // accepts and then stays silent for stallTimeout counts as a failure too.
    static QCoro::Task<ordered_json> toJson(QUrl address,
                                            std::chrono::milliseconds stallTimeout = std::chrono::seconds(60));
};

}  // namespace quenmar
