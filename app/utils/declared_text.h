#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

#include "utils/json_value.h"
#include "utils/network.h"

namespace quenmar {

// The answer's body as text, decoded by the charset its Content-Type declares.
// JSON is UTF-8 unless the answer says otherwise, so no charset, or one this app
// does not know, reads as UTF-8. Null when the bytes do not decode.
std::optional<QString> declaredText(const DocumentAnswer& answer);

// The answer's declared text read as JSON, decoded and parsed on a thread of Qt's
// pool (readJsonOffLoop). Null when the body does not decode or is no JSON.
QCoro::Task<std::optional<ordered_json>> readDeclaredJson(DocumentAnswer answer);

}  // namespace quenmar
