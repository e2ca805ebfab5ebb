#pragma once

#include <QString>

#include "utils/json_utils.h"

namespace quenmar {

// A member of a token answer that the sign-in or pairing cannot go on without:
// its text, or an error when it is missing, empty or not text. The error never
// holds the answer itself, which carries a token.
QString requiredText(const ordered_json& answer, const char* key);

}  // namespace quenmar
