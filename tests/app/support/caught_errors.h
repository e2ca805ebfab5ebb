#pragma once

#include <QStringList>

#include "toolkit/error_zone.h"

namespace testing_support {

// Collects the texts of the errors that reach the error zone's handler while it lives.
struct CaughtErrors {
    QStringList errors;
    CaughtErrors() {
        toolkit::setErrorHandler([this](const QString& error, const QString&) { errors.append(error); });
    }
    ~CaughtErrors() { toolkit::setErrorHandler(nullptr); }
    CaughtErrors(const CaughtErrors&) = delete;
    CaughtErrors& operator=(const CaughtErrors&) = delete;
};

}  // namespace testing_support
