/*
 * Checks a token request in a fixed order: Basic client credentials, multipart form, grant_type
 * and redirect_uri. Only then does it choose pairing or sign-in, by which key field is present.
 * Both branches issue a token through the cloud state. A sign-in token carries the device's
 * account, while a pairing token carries none and comes with a pair_url built from the frontend
 * server's address and a pairing code.
 */
#include "sim/token_endpoint.h"

#include "sim/authorization.h"
#include "sim/multipart_form.h"

namespace quenmar::sim {

namespace {

// An error answer as OAuth2 has it.
Reply oauthError(int status, const std::string& error, const std::string& description) {
    Reply reply = Reply::json({{"error", error}, {"error_description", description}}, status);
    // Only 401 answers carry the header that asks for Basic authorisation.
    if (status == 401)
        reply.headers.emplace_back("WWW-Authenticate", "Basic realm=\"kivara\"");
    return reply;
}

nlohmann::ordered_json tokenDocument(const std::string& token) {
    return {{"access_token", token}, {"token_type", "bearer"}};
}

}  // namespace

Reply TokenEndpoint::answer(const httplib::Request& request) const {
    const Credentials& credentials = state_.credentials();
    if (!Authorization::isBasic(request.get_header_value("Authorization"), credentials.clientId,
                                credentials.clientSecret))
        return oauthError(401, "invalid_client", "Unknown client or wrong secret");
    if (!request.is_multipart_form_data())
        return oauthError(400, "invalid_request", "Send the request as multipart/form-data");
    const MultipartForm form(request);
    if (!form.has("grant_type") || form.field("grant_type") != credentials.grantType)
        return oauthError(400, "unsupported_grant_type", "Unknown grant_type");
    if (!form.has("redirect_uri") || form.field("redirect_uri") != redirectUri)
        return oauthError(400, "invalid_request", "Wrong redirect_uri");
    // device_key is checked first, so a form with both device_key and key starts a pairing rather
    // than a sign-in.
    if (form.has("device_key"))
        return pairing(form);
    if (form.has("key"))
        return signIn(form);
    return oauthError(400, "invalid_request", "Send \"key\" and \"credential\" to sign in, or \"device_key\" to pair");
}

Reply TokenEndpoint::signIn(const MultipartForm& form) const {
    const std::string key = form.field("key");
    if (!form.has("credential"))
        return oauthError(400, "invalid_request", "Missing the \"credential\" file");
    const std::string& credential = form.file("credential").content;
    const auto content = state_.cloud().content();
    const CloudDevice* device = content->device(key);
    // An unknown device counts as unpaired with the credential its volume was made with.
    const CloudDevice known = device ? *device : CloudDevice::unpaired(key);
    if (known.credential != credential)
        return oauthError(400, "invalid_grant", "The credential does not belong to this device");
    // A device whose account is no longer in the cloud content is refused the same way as an
    // unpaired one.
    if (!known.account || !content->account(*known.account))
        return oauthError(400, "invalid_grant", "The device is not paired with an account");
    return Reply::json(tokenDocument(state_.cloud().issueToken({key, known.account})));
}

Reply TokenEndpoint::pairing(const MultipartForm& form) const {
    const std::string key = form.field("device_key");
    // An empty key is refused before startPairing, so no pairing is started for it.
    if (key.empty())
        return oauthError(400, "invalid_request", "Empty device_key");
    const std::string code = state_.cloud().startPairing(key);
    auto answer = tokenDocument(state_.cloud().issueToken({key, std::nullopt}));
    // If no "frontend" URL was set, url() gives an empty string and the address starts with
    // "/pair/".
    answer["pair_url"] = state_.url("frontend") + "/pair/" + code;
    return Reply::json(answer);
}

}  // namespace quenmar::sim
