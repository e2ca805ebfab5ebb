#pragma once

#include <QString>
#include <optional>

#include "utils/network.h"

namespace quenmar {

// The answer's body as text, decoded by the charset its Content-Type declares.
// JSON is UTF-8 unless the answer says otherwise, so no charset, or one this app
// does not know, reads as UTF-8. Null when the bytes do not decode.
std::optional<QString> declaredText(const DocumentAnswer& answer);

}  // namespace quenmar
