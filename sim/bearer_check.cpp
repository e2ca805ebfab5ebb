/*
 * Checks a request's Authorization header against the tokens CloudState granted and ends in either
 * an account to act for or a 401 refusal. The constructor records an error code and description on
 * failure. guard wraps a route so that each request takes one content snapshot, checks the token
 * against it and hands that same snapshot to the answer.
 */
#include "sim/bearer_check.h"

#include "sim/authorization.h"

namespace quenmar::sim {

BearerCheck::BearerCheck(const httplib::Request& request, const CloudState& cloud, const CloudContent& content) {
    const auto token = Authorization::bearerToken(request.get_header_value("Authorization"));
    if (!token) {
        error_ = "invalid_request";
        description_ = "A bearer token is required";
        return;
    }
    const auto grant = cloud.grant(*token);
    // A pairing token, which has no account, is refused like an unknown token. So is a token whose
    // account is missing from the snapshot.
    account_ = grant && grant->account ? content.account(*grant->account) : nullptr;
    if (!account_) {
        error_ = "invalid_token";
        description_ = "The access token is unknown, revoked or not signed in";
        return;
    }
    deviceKey_ = grant->deviceKey;
}

std::function<Reply(const httplib::Request&)> BearerCheck::guard(const CloudState& cloud, Answer answer) {
    // cloud is captured by reference, so the CloudState must outlive the returned handler.
    return [&cloud, answer = std::move(answer)](const httplib::Request& request) {
        const auto content = cloud.content();
        const BearerCheck check(request, cloud, *content);
        return check.account() ? answer(request, check, *content) : check.refusal();
    };
}

Reply BearerCheck::refusal() const {
    Reply reply = Reply::json({{"error", error_}, {"error_description", description_}}, 401);
    reply.headers.emplace_back("WWW-Authenticate", "Bearer realm=\"kivara\", error=\"" + error_ +
                                                       "\", error_description=\"" + description_ + "\"");
    return reply;
}

}  // namespace quenmar::sim
