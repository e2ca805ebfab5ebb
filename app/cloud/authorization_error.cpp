/*
 * Builds the refusal's message from the error name, plus any description in parentheses, and keeps
 * the bare error name.
 */
#include "cloud/authorization_error.h"

namespace quenmar {

AuthorizationError::AuthorizationError(const QString& error, const QString& description)
    : toolkit::Error(QStringLiteral("Authorization failed: ") + error +
                     (description.isEmpty() ? QString() : QStringLiteral(" (") + description + QLatin1Char(')'))),
      error_(error) {}

}  // namespace quenmar
