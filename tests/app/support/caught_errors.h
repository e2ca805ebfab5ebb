#pragma once

#include <QStringList>

#include "toolkit/error_zone.h"

namespace testing_support {

// Collects the texts of the errors that reach the error zone's handler while it lives, and the
// stack captured with each.
struct CaughtErrors {
    QStringList errors;
    QStringList stacks;
    CaughtErrors() {
        toolkit::setErrorHandler([this](const QString& error, const QString& stack) {
            errors.append(error);
            stacks.append(stack);
        });
    }
    ~CaughtErrors() { toolkit::setErrorHandler(nullptr); }
    CaughtErrors(const CaughtErrors&) = delete;
    CaughtErrors& operator=(const CaughtErrors&) = delete;
};

}  // namespace testing_support
