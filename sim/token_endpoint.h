#pragma once

#include <string>

#include <httplib.h>

#include "sim/reply.h"
#include "sim/state.h"

namespace quenmar::sim {

class MultipartForm;

// The OAuth2 token endpoint of the account server: a multipart form with basic
// client authorisation. "key" and a "credential" file sign a paired device in;
// "device_key" starts a pairing and answers with the pairing page's address.
class TokenEndpoint {
public:
    static constexpr const char* redirectUri = "kvcloud://kivara";

    explicit TokenEndpoint(State& state) : state_(state) {}

    Reply answer(const httplib::Request& request) const;

private:
    Reply signIn(const MultipartForm& form) const;
    Reply pairing(const MultipartForm& form) const;

    State& state_;
};

}  // namespace quenmar::sim
