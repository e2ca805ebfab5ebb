#pragma once

#include <QList>
#include <QString>

#include "toolkit/error.h"

namespace quenmar {

// The five ways sending through SMTP fails that the sender reports as "not sent".
enum class SmtpFailure {
    noGreeting,       // the server never greeted
    messageRejected,  // the server refused the sender, a recipient or the message
    notSecure,        // the connection could not be secured (no STARTTLS, a bad certificate)
    communication,    // the connection failed, dropped or stalled
    authentication,   // the login was refused
};

// One problem the server or libcurl reported.
struct SmtpProblem {
    QString code;
    QString message;
};

class SmtpError : public toolkit::Error {
public:
    SmtpError(SmtpFailure failure, QList<SmtpProblem> problems);

    SmtpFailure failure() const { return failure_; }
    const QList<SmtpProblem>& problems() const { return problems_; }

private:
    SmtpFailure failure_;
    QList<SmtpProblem> problems_;
};

}  // namespace quenmar
