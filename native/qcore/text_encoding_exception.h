#pragma once

#include <string>

#include "qcore/exception.h"

namespace qcore::internal {

// Raised by the encoding registry when a name is unknown.
class QCORE_API TextEncodingException : public Exception {
public:
    static constexpr int kCode = 5;
    explicit TextEncodingException(std::string message) : Exception(kCode, std::move(message)) {}
    ~TextEncodingException() override;
};

}  // namespace qcore::internal
