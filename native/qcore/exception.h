#pragma once

#include <stdexcept>
#include <string>

#include "qcore/export.h"

namespace qcore {

// Base of the errors the utility layer raises: a code and a message.
class QCORE_API Exception : public std::exception {
public:
    Exception(int code, std::string message) : code_(code), message_(std::move(message)) {}
    ~Exception() override;

    int Code() const noexcept { return code_; }
    const std::string& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    int code_;
    std::string message_;
};

}  // namespace qcore
