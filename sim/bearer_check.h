#pragma once

#include <functional>
#include <string>

#include <httplib.h>

#include "sim/cloud_state.h"
#include "sim/reply.h"

namespace quenmar::sim {

// The bearer token of a request, checked against the tokens the account server
// gave out; only a signed-in device's token acts for an account.
class BearerCheck {
public:
    using Answer =
        std::function<Reply(const httplib::Request& request, const BearerCheck& check, const CloudContent& content)>;

    BearerCheck(const httplib::Request& request, const CloudState& cloud, const CloudContent& content);

    // A route handler that answers an accepted token over one snapshot of the
    // content, and refuses any other.
    static std::function<Reply(const httplib::Request&)> guard(const CloudState& cloud, Answer answer);

    // The account the token acts for; null when refused, never null inside a guarded answer.
    const CloudAccount* account() const { return account_; }
    // The device that obtained the token; empty when refused.
    const std::string& deviceKey() const { return deviceKey_; }
    // 401 with a "WWW-Authenticate" challenge that carries the error.
    Reply refusal() const;

private:
    const CloudAccount* account_ = nullptr;
    std::string deviceKey_;
    std::string error_;
    std::string description_;
};

}  // namespace quenmar::sim
