#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QCoroTask>
#include <optional>

#include "utils/json_value.h"

namespace quenmar {

// The one door through which JSON text from a server, a volume or a local file
// becomes a value. Null for anything that is not one whole JSON value in UTF-8,
// and for a document with lists or objects nested deeper than kJsonDepth or more
// than kJsonValues values: such a document is refused whole, as invalid JSON is.
// Costs O(n log n) for n members.
std::optional<ordered_json> readJson(QByteArrayView text);

// readJson on a thread of Qt's pool: a document at its cap takes seconds to parse,
// which no turn of the loop may hold.
QCoro::Task<std::optional<ordered_json>> readJsonOffLoop(QByteArray text);

}  // namespace quenmar
