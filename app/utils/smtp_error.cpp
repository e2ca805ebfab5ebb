/*
 * Builds SmtpError, whose message is a fixed sentence chosen by its failure, and keeps the failure
 * and the reported problems for the caller.
 */
#include "utils/smtp_error.h"

namespace quenmar {

namespace {

QString describe(SmtpFailure failure) {
    switch (failure) {
    case SmtpFailure::noGreeting:
        return QStringLiteral("The mail server did not greet");
    case SmtpFailure::messageRejected:
        return QStringLiteral("The mail server rejected the message");
    case SmtpFailure::notSecure:
        return QStringLiteral("The connection to the mail server could not be secured");
    case SmtpFailure::communication:
        return QStringLiteral("The connection to the mail server failed");
    case SmtpFailure::authentication:
        return QStringLiteral("The mail server refused the login");
    }
    // Reached only for a failure outside the five enumerators, such as one cast from an integer;
    // the message is then empty.
    return {};
}

}  // namespace

SmtpError::SmtpError(SmtpFailure failure, QList<SmtpProblem> problems)
    : toolkit::Error(describe(failure)), failure_(failure), problems_(std::move(problems)) {}

}  // namespace quenmar
