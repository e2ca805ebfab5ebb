#pragma once

namespace quenmar {

// Common base of the link sets that cloud records carry (account, device,
// pairing links); the records' own classes name the links.
class AuthorizableLinks {
public:
    virtual ~AuthorizableLinks() = default;
};

}  // namespace quenmar
