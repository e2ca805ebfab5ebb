/*
 * Reads a required text member of a token answer. A missing member, a non-text value and the empty
 * text all raise an error that names only the key.
 */
#include "cloud/token_answer.h"

#include "toolkit/error.h"

namespace quenmar {

QString requiredText(const ordered_json& answer, const char* key) {
    const ordered_json& value = jsonMemberOrNull(answer, {key});
    if (!value.is_string() || value.get<std::string>().empty())
        throw toolkit::Error(QStringLiteral("The token answer has no text \"%1\"").arg(QLatin1String(key)));
    return QString::fromStdString(value.get<std::string>());
}

}  // namespace quenmar
